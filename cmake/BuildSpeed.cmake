# Build speed: compiler cache, unity batches, precompiled headers, linker.
# A cold build on a 2-core machine is what CI pays for, so each of these is
# on by default; each can be switched off on the cmake command line.

# ccache with precompiled headers: the compiler reads the .gch, which ccache
# cannot hash like a header, so it has to be told to trust the time stamps
# and the defines the PCH was made with (ccache's "Precompiled headers").
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(TAVIX_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${TAVIX_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TAVIX_CCACHE_LAUNCHER})
endif()

# Unity builds: CMake compiles the sources of each target in batches, one
# file per batch that #includes them, so the Qt and GoogleTest headers and
# their template code are compiled once per batch instead of once per file.
# Batches are small, so that a change recompiles few files and two files of a
# batch rarely clash. All files of a batch share one translation unit: a
# static function, a file-scope variable or a name in an anonymous namespace
# defined in two files of one target is a redefinition. Give such a name a
# file-specific spelling, or keep the file out of the batches:
#   set_source_files_properties(Foo.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# (in the CMakeLists.txt that lists the file). -DTAVIX_UNITY_BUILD=OFF builds
# every file on its own, which shows whether a clash is the batching's.
option(TAVIX_UNITY_BUILD "Compile each target's sources in small batches" ON)
if(TAVIX_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 4)
  # In a batch every file is an included one, so GCC takes a test fixture in
  # an anonymous namespace, which its TEST_F derives from, for one in a header.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endif()

# Precompiled headers (GCC; clang refuses a PCH made with other sanitizer
# flags, which the fuzz build gives some libraries). One PCH per family of
# targets whose compile flags match, reused by the others (REUSE_FROM): GCC
# ignores a PCH made with other macro values or other -fpic/-fpie settings,
# and says so with -Winvalid-pch, which CMake passes.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT TAVIX_FUZZ)
  set(TAVIX_PCH_DEFAULT ON)
else()
  set(TAVIX_PCH_DEFAULT OFF)
endif()
option(TAVIX_PCH "Precompiled headers for the Qt, standard and GoogleTest headers" ${TAVIX_PCH_DEFAULT})

# The headers most of our files include; a header here must not depend on a
# define that differs between the targets sharing the PCH.
set(TAVIX_PCH_CORE_HEADERS
  <algorithm> <atomic> <cstdint> <cstring> <functional> <map> <memory> <mutex> <set> <string> <vector>
  <QByteArray> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap> <QObject>
  <QString> <QStringList> <QTimer> <QVariant>)
set(TAVIX_PCH_WIDGETS_HEADERS ${TAVIX_PCH_CORE_HEADERS}
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QCursor> <QDialogButtonBox> <QFrame> <QGridLayout>
  <QGroupBox> <QHBoxLayout> <QKeyEvent> <QLabel> <QLineEdit> <QMenu> <QMouseEvent> <QPainter>
  <QPlainTextEdit> <QPushButton> <QScrollBar> <QToolButton> <QVBoxLayout> <QWidget>)
set(TAVIX_PCH_TESTS_HEADERS ${TAVIX_PCH_WIDGETS_HEADERS}
  <gtest/gtest.h> <QProcess> <QRegularExpression> <QSignalSpy> <QTemporaryDir> <QTest>)

# tavix_precompile_headers(<target> CORE|WIDGETS|TESTS [REUSE_FROM <owner>])
# The owner compiles the PCH of its family; the others reuse it.
function(tavix_precompile_headers target family)
  cmake_parse_arguments(P "" "REUSE_FROM" "" ${ARGN})
  if(NOT TAVIX_PCH)
    return()
  endif()
  if(P_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${P_REUSE_FROM})
  else()
    list(TRANSFORM TAVIX_PCH_${family}_HEADERS PREPEND "$<$<COMPILE_LANGUAGE:CXX>:" OUTPUT_VARIABLE headers)
    list(TRANSFORM headers APPEND ">")
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
endfunction()

# lld links the test programs with their debug information several times
# faster than the default linker.
option(TAVIX_LLD "Link with lld when it is installed" ON)
find_program(TAVIX_LLD_PROGRAM ld.lld)
if(TAVIX_LLD AND TAVIX_LLD_PROGRAM AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(-fuse-ld=lld)
endif()
