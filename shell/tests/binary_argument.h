#pragma once

#include "shell/invocation.h"

#include <gtest/gtest.h>

// A byte argument as the page's byte channel brings it: the bytes in a memory file of their own.
inline shell::BinaryArgument binary_argument(std::string name, shell::Bytes const& bytes)
{
    auto file = shell::ByteFile::holding(bytes);
    EXPECT_TRUE(file.ok()) << file.error();
    return {std::move(name), std::move(file).value()};
}
