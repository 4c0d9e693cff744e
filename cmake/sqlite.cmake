# SQLite, compiled into the program from the upstream amalgamation that scripts/fetch-sqlite keeps in a
# cache outside the work tree (Debian 12's own SQLite is older than the program needs), with SQLite's
# recovery extension from the same source beside it. The objects are built once per build folder and
# reused by every later build.

set(SQLITE_MINIMUM_VERSION_NUMBER 3046000)

set(SQLITE_SOURCE_FILES sqlite3.c sqlite3.h sqlite3recover.c sqlite3recover.h dbdata.c)
function(sqlite_sources_in folder answer)
  set(${answer} TRUE PARENT_SCOPE)
  foreach(file IN LISTS SQLITE_SOURCE_FILES)
    if(NOT EXISTS "${folder}/${file}")
      set(${answer} FALSE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# A folder remembered from before the recovery sources were kept is looked for again.
sqlite_sources_in("${SQLITE_AMALGAMATION_DIR}" sqlite_remembered_complete)
if(NOT SQLITE_AMALGAMATION_DIR OR NOT sqlite_remembered_complete)
  # The same places scripts/fetch-sqlite writes to: the machine-wide cache for root, the user's otherwise.
  set(sqlite_cache_roots /var/cache/orvel-build)
  if(DEFINED ENV{XDG_CACHE_HOME})
    list(APPEND sqlite_cache_roots "$ENV{XDG_CACHE_HOME}/orvel-build")
  endif()
  list(APPEND sqlite_cache_roots "$ENV{HOME}/.cache/orvel-build")
  unset(sqlite_found)
  foreach(root IN LISTS sqlite_cache_roots)
    file(GLOB sqlite_candidates LIST_DIRECTORIES true "${root}/sqlite-*")
    list(FILTER sqlite_candidates INCLUDE REGEX "/sqlite-[0-9][0-9.]*$")
    list(SORT sqlite_candidates COMPARE NATURAL ORDER DESCENDING)
    foreach(candidate IN LISTS sqlite_candidates)
      sqlite_sources_in("${candidate}" sqlite_candidate_complete)
      if(sqlite_candidate_complete)
        set(sqlite_found "${candidate}")
        break()
      endif()
    endforeach()
    if(DEFINED sqlite_found)
      break()
    endif()
  endforeach()
  if(NOT DEFINED sqlite_found)
    list(JOIN sqlite_cache_roots ", " sqlite_searched)
    message(FATAL_ERROR "The SQLite amalgamation or its recovery extension is missing (looked in ${sqlite_searched}). "
      "Run scripts/setup, which fetches and prepares it, then configure again.")
  endif()
  set(SQLITE_AMALGAMATION_DIR "${sqlite_found}" CACHE PATH "Folder holding sqlite3.c, sqlite3.h and the recovery extension" FORCE)
endif()

file(STRINGS "${SQLITE_AMALGAMATION_DIR}/sqlite3.h" sqlite_version_line REGEX "^#define SQLITE_VERSION_NUMBER ")
string(REGEX MATCH "[0-9]+" sqlite_version_number "${sqlite_version_line}")
if(sqlite_version_number LESS SQLITE_MINIMUM_VERSION_NUMBER)
  message(FATAL_ERROR "SQLite in ${SQLITE_AMALGAMATION_DIR} is too old (${sqlite_version_number}); "
    "run scripts/setup to fetch a newer one")
endif()

find_package(Threads REQUIRED)
add_library(sqlite3_amalgamation STATIC "${SQLITE_AMALGAMATION_DIR}/sqlite3.c")
target_include_directories(sqlite3_amalgamation SYSTEM PUBLIC "${SQLITE_AMALGAMATION_DIR}")
# Public, so that sqlite3.h reads the same in the code that uses it as in the library.
target_compile_definitions(sqlite3_amalgamation PUBLIC
  SQLITE_THREADSAFE=1                 # serialized: a connection is safe to use from any thread
  SQLITE_DEFAULT_FOREIGN_KEYS=1
  SQLITE_OMIT_LOAD_EXTENSION          # no statement may ever load native code
  SQLITE_OMIT_DEPRECATED
  SQLITE_OMIT_SHARED_CACHE
  SQLITE_DQS=0                        # a double-quoted word is a name, never a string
  SQLITE_DEFAULT_MEMSTATUS=0
  SQLITE_TEMP_STORE=2                 # temporary tables and indexes in memory, not in stray files
  SQLITE_LIKE_DOESNT_MATCH_BLOBS
  SQLITE_TRUSTED_SCHEMA=0
  SQLITE_STRICT_SUBTYPE=1
  SQLITE_ENABLE_DBPAGE_VTAB)          # the raw pages that the recovery extension reads a damaged file by
target_link_libraries(sqlite3_amalgamation PRIVATE Threads::Threads m)

# SQLite's recovery extension: reads back every row it can find in a damaged database file.
add_library(sqlite3_recover STATIC "${SQLITE_AMALGAMATION_DIR}/sqlite3recover.c" "${SQLITE_AMALGAMATION_DIR}/dbdata.c")
target_include_directories(sqlite3_recover SYSTEM PUBLIC "${SQLITE_AMALGAMATION_DIR}")
target_link_libraries(sqlite3_recover PUBLIC sqlite3_amalgamation)
