/*
 * Exercises how one running program owns a data folder and how a second start passes its document
 * to it. The holder locks a file, listens on a Unix socket and records the socket's path in the
 * lock file. A later start finds the lock held, reads the path, sends one JSON message and gets a
 * verdict back. The tests go from the lock alone, through message and channel, to the whole
 * sequence, with raw sockets playing hung, dead or ill-behaved peers.
 */
#include "lib/hand_over_channel.h"
#include "lib/instance_lock.h"
#include "lib/single_instance.h"
#include "test_context.h"

#include "file_descriptor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvel::HandOver;
using orvel::SendOutcome;

namespace {

auto soon(std::chrono::milliseconds wait = 5000ms) { return std::chrono::steady_clock::now() + wait; }

sockaddr_un address_of(fs::path const& socket)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed struct and the size less one keep the path null-terminated. A longer path would
    // be cut, so the sockets used here need short paths.
    std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
    return address;
}

// A socket bound and listening that never accepts: a program that hangs.
int deaf_listener(fs::path const& socket)
{
    // The kernel completes connections into the backlog of 8 without an accept, so a client can
    // connect and send but gets no reply. The caller owns the descriptor, and closing it leaves
    // the socket file in place.
    int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto const address = address_of(socket);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr const*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(fd, 8), 0);
    return fd;
}

// Sends raw bytes as another local process would and answers the listener's reply.
std::string send_raw(fs::path const& socket, std::string const& bytes)
{
    shell::FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    auto const address = address_of(socket);
    if (::connect(fd.get(), reinterpret_cast<sockaddr const*>(&address), sizeof(address)) != 0)
        return "cannot connect";
    // A listener that stops reading early may close before all is sent: the reply still counts.
    (void)!::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd.get(), SHUT_WR);
    // Shutting down the sending side marks the end of the message while the reply can still come.
    // Reading goes on until the listener closes, as a reply may arrive in pieces.
    std::string reply;
    char buffer[512];
    for (ssize_t count; (count = ::read(fd.get(), buffer, sizeof(buffer))) > 0;)
        reply.append(buffer, static_cast<size_t>(count));
    return reply;
}

// Collects what the listener hands on. The receiver captures this object, which must therefore
// outlive the listener; the tests declare it first, so it is destroyed last.
struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<HandOver> hand_overs;

    orvel::HandOverListener::Receiver receiver()
    {
        return [this](HandOver hand_over) -> shell::Result<void> {
            std::lock_guard lock(mutex);
            hand_overs.push_back(std::move(hand_over));
            changed.notify_all();
            return {};
        };
    }
};

}

TEST(InstanceLock, OneHolderAtATimeAndAKilledHolderKeepsNoOneOut)
{
    TestContext context;
    auto const file = context.paths().app_data_dir / "instance.lock";

    {
        auto first = orvel::InstanceLock::acquire(file);
        ASSERT_TRUE(first.ok()) << first.error();
        ASSERT_TRUE(first->has_value());
        ASSERT_TRUE((*first)->record_address("/run/x/instance-1").ok());
        // Succeeds with an empty optional, as a held lock is no error. Both attempts are made in
        // one process, where POSIX record locks would not conflict.
        auto second = orvel::InstanceLock::acquire(file);
        ASSERT_TRUE(second.ok()) << second.error();
        EXPECT_FALSE(second->has_value()) << "held by the first";
        EXPECT_EQ(orvel::recorded_address(file), "/run/x/instance-1");
    }
    {
        auto after_release = orvel::InstanceLock::acquire(file);
        ASSERT_TRUE(after_release.ok() && after_release->has_value()) << "released with its holder";
        EXPECT_EQ(orvel::recorded_address(file), "/run/x/instance-1") << "opening changes nothing in the file";
    }

    // A holder killed outright: the kernel drops its lock.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The locks above have gone out of scope, so the child inherits none and can take its own.
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto held = orvel::InstanceLock::acquire(file);
        char const mark = held.ok() && held->has_value() ? 'y' : 'n';
        (void)!::write(ready[1], &mark, 1);
        ::pause();
        ::_exit(0);
    }
    char mark = 0;
    ASSERT_EQ(::read(ready[0], &mark, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(mark, 'y');
    auto while_held = orvel::InstanceLock::acquire(file);
    ASSERT_TRUE(while_held.ok());
    EXPECT_FALSE(while_held->has_value()) << "held by the other process";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // waitpid has reaped the child, so its descriptors are closed and the lock is gone before this
    // attempt.
    auto after_kill = orvel::InstanceLock::acquire(file);
    ASSERT_TRUE(after_kill.ok()) << after_kill.error();
    EXPECT_TRUE(after_kill->has_value()) << "a stale lock never blocks a start";
}

TEST(HandOverMessage, OnlyTheExactObjectWithAnAbsoluteDocumentPathIsTaken)
{
    EXPECT_EQ(orvel::decode_hand_over(orvel::encode_hand_over(HandOver{"/home/a/Bücher/Moby.EPUB"})).value(),
        HandOver{"/home/a/Bücher/Moby.EPUB"});
    // An empty hand-over is valid: a second start need not name a document.
    EXPECT_EQ(orvel::decode_hand_over(orvel::encode_hand_over(HandOver{})).value(), HandOver{});

    // The rules tested are a JSON object, a string under "open", no other key, an absolute path, a
    // document extension at the very end and no NUL. The 5,000 letters make a path longer than
    // Linux's PATH_MAX of 4,096. The last entry is a good message padded with spaces past
    // MAX_HAND_OVER_BYTES, so blanks count towards the size.
    std::string const refused[] = {
        "",
        "garbage",
        "[\"/a.pdf\"]",
        R"({"open": 7})",
        R"({"open": "/a.pdf", "also": 1})",
        R"({"open": "relative/a.pdf"})",
        R"({"open": "/etc/passwd"})",
        R"({"open": "/a.pdf.sh"})",
        std::string(R"({"open": "/a)") + std::string(1, '\0') + R"(.pdf"})",
        R"({"open": "/)" + std::string(5000, 'a') + R"(.pdf"})",
        R"({"open": "/a.pdf"})" + std::string(orvel::MAX_HAND_OVER_BYTES, ' '),
    };
    for (auto const& message : refused)
        EXPECT_FALSE(orvel::decode_hand_over(message).ok()) << message.substr(0, 60);
}

TEST(HandOverChannel, DeliversToTheListenerAndRefusesOversizeAndGarbage)
{
    TestContext context;
    fs::create_directories(context.paths().temp_dir);
    auto lock = std::move(orvel::InstanceLock::acquire(orvel::instance_lock_file(context.paths())).value()).value();
    Received received;
    auto listener = orvel::listen_for_hand_overs(lock, context.paths(), received.receiver());
    ASSERT_TRUE(listener.ok()) << listener.error();
    // Listening wrote the address into the lock file, which is how a second start finds the
    // socket.
    fs::path const socket = orvel::recorded_address(orvel::instance_lock_file(context.paths()));
    ASSERT_FALSE(socket.empty());

    auto sent = orvel::send_hand_over(socket, HandOver{"/books/Moby.pdf"}, soon());
    EXPECT_EQ(sent.outcome, SendOutcome::delivered) << sent.text;
    sent = orvel::send_hand_over(socket, HandOver{}, soon());
    EXPECT_EQ(sent.outcome, SendOutcome::delivered) << sent.text;

    // The three replies tell what was wrong: the size, the JSON or the path inside it.
    EXPECT_NE(send_raw(socket, std::string(orvel::MAX_HAND_OVER_BYTES * 4, 'x')).find("too long"), std::string::npos);
    EXPECT_NE(send_raw(socket, "\x01\x02 not json").find("not a hand-over"), std::string::npos);
    EXPECT_NE(send_raw(socket, R"({"open": "/etc/shadow"})").find("no document"), std::string::npos);
    sent = orvel::send_hand_over(socket, HandOver{"/etc/passwd"}, soon());
    EXPECT_EQ(sent.outcome, SendOutcome::refused);

    // Nothing waits here, so the test relies on a delivered reply being sent only after the
    // receiver has run. The guard is declared after the listener and so is released before the
    // listener is destroyed.
    std::lock_guard guard(received.mutex);
    EXPECT_EQ(received.hand_overs, (std::vector<HandOver>{HandOver{"/books/Moby.pdf"}, HandOver{}}))
        << "nothing refused reached the receiver";
}

TEST(HandOverChannel, AStaleSocketFileIsReplacedAndReachesNoOne)
{
    TestContext context;
    fs::create_directories(context.root() / "run");
    auto const socket = context.root() / "run" / "instance";
    ::close(deaf_listener(socket)); // closed without removing its file, as a killed program leaves it
    ASSERT_TRUE(fs::exists(socket));
    EXPECT_EQ(orvel::send_hand_over(socket, HandOver{}, soon()).outcome, SendOutcome::unreachable);

    Received received;
    // bind() fails on a path that already exists, so this start works only if the leftover file is
    // removed first.
    auto listener = orvel::HandOverListener::start(socket, received.receiver(), 2000ms);
    ASSERT_TRUE(listener.ok()) << listener.error();
    EXPECT_EQ(orvel::send_hand_over(socket, HandOver{"/b.epub"}, soon()).outcome, SendOutcome::delivered);
}

TEST(SecondStart, HandsOverToTheHolderOrTimesOutWhenItDoesNotAnswer)
{
    TestContext context;
    fs::create_directories(context.paths().temp_dir);
    auto const file = orvel::instance_lock_file(context.paths());

    auto first = orvel::claim_data_folder(file, HandOver{}, soon());
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(std::holds_alternative<orvel::InstanceLock>(first.value())) << "the data folder is free";
    auto& lock = std::get<orvel::InstanceLock>(first.value());

    // Holding the lock without listening yet: asked again until the deadline, then no answer.
    auto waiting = orvel::claim_data_folder(file, HandOver{"/a.pdf"}, soon(300ms));
    ASSERT_TRUE(waiting.ok());
    ASSERT_TRUE(std::holds_alternative<orvel::SendResult>(waiting.value()));
    EXPECT_EQ(std::get<orvel::SendResult>(waiting.value()).outcome, SendOutcome::no_answer);

    // A holder that hangs: connected, never answered.
    auto const hung = context.root() / "hung";
    shell::FileDescriptor deaf(deaf_listener(hung));
    // An address is now recorded and accepts connections, so what runs out this time is the wait
    // for a reply, not the wait for an address.
    ASSERT_TRUE(lock.record_address(hung.string()).ok());
    auto hanging = orvel::claim_data_folder(file, HandOver{"/a.pdf"}, soon(300ms));
    ASSERT_TRUE(hanging.ok());
    ASSERT_TRUE(std::holds_alternative<orvel::SendResult>(hanging.value()));
    EXPECT_EQ(std::get<orvel::SendResult>(hanging.value()).outcome, SendOutcome::no_answer);

    Received received;
    auto listener = orvel::listen_for_hand_overs(lock, context.paths(), received.receiver());
    ASSERT_TRUE(listener.ok()) << listener.error();
    // The listener's address has replaced the hung one in the lock file, so this start reaches it.
    auto second = orvel::claim_data_folder(file, orvel::hand_over_of_arguments(std::vector<std::string>{"--x", "b/Book.epub"}), soon());
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(std::holds_alternative<orvel::SendResult>(second.value()));
    EXPECT_EQ(std::get<orvel::SendResult>(second.value()).outcome, SendOutcome::delivered);
    std::lock_guard guard(received.mutex);
    ASSERT_EQ(received.hand_overs.size(), 1u);
    // The path is resolved against the sender's working directory, as the holder's may differ and
    // the message format refuses relative paths.
    EXPECT_EQ(received.hand_overs[0].path, (fs::current_path() / "b/Book.epub").string()) << "made absolute";
}
