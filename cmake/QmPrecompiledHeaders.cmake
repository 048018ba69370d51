# Precompiled headers: the standard library, Qt and GoogleTest headers that nearly every
# translation unit parses, parsed once per group of targets that share compile flags. Under
# the sanitizers and debug information a test file spent close to half its compile parsing them.
#
#   qm_precompile_headers(<target> [WIDGETS] [TESTS])   the target's own precompiled header
#   qm_reuse_precompiled_headers(<target> <donor>)      the donor's, flags permitting
#
# A donor's header is only used where every macro the donor was compiled with is defined
# alike, and the macros its headers depend on (_XOPEN_SOURCE, QT_TESTLIB_LIB with QtTest) are
# the same; GCC checks that (-Winvalid-pch) and falls back to parsing. The libraries' donor
# is qm_pch_core, built with Qt Core's flags alone (a library's own <name>_EXPORTS would
# refuse it to the others).
# Only outside headers belong here, never the project's own: a change to one would rebuild
# every file, and no layer may see the headers of a layer above it. QM_PRECOMPILE_HEADERS=OFF
# builds without them, which shows a file that does not include what it uses.
# GCC only: clang refuses a precompiled header made under other macros instead of parsing.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(qm_pch_default ON)
else()
  set(qm_pch_default OFF)
endif()
option(QM_PRECOMPILE_HEADERS "Precompile the standard library, Qt and GoogleTest headers" ${qm_pch_default})

set(QM_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <functional> <map> <memory> <mutex>
  <optional> <set> <span> <string> <string_view> <thread> <utility> <vector>)
set(QM_PCH_QT_CORE
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QJsonArray> <QJsonDocument>
  <QJsonObject> <QList> <QLoggingCategory> <QObject> <QRegularExpression> <QString> <QStringList>
  <QThread> <QTimer>)
set(QM_PCH_QT_WIDGETS
  <QApplication> <QCheckBox> <QComboBox> <QFrame> <QHBoxLayout> <QLabel> <QLineEdit> <QPainter>
  <QPushButton> <QVBoxLayout> <QWidget>)
set(QM_PCH_TESTS
  <gtest/gtest.h> <QElapsedTimer> <QProcess> <QTemporaryDir>)
set(QM_PCH_WIDGET_TESTS
  <QSignalSpy> <QTest>)

# ccache caches a compile that uses a precompiled header only with this sloppiness; the
# launcher grants it to those compiles alone (cmake/ccache-pch.sh), so a file that stamps
# __DATE__ and is kept out of the precompiled headers is still rebuilt as before.
if(QM_PRECOMPILE_HEADERS AND CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/ccache-pch.sh ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/ccache-pch.sh ${CCACHE_PROGRAM})
endif()

if(QM_PRECOMPILE_HEADERS)
  qm_write_if_changed(${CMAKE_BINARY_DIR}/qm_pch_core.cpp "// the precompiled header alone\n")
  add_library(qm_pch_core OBJECT ${CMAKE_BINARY_DIR}/qm_pch_core.cpp)
  target_link_libraries(qm_pch_core PRIVATE Qt6::Core)
  set_target_properties(qm_pch_core PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endif()

function(qm_precompile_headers target)
  if(NOT QM_PRECOMPILE_HEADERS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "WIDGETS;TESTS" "" "")
  set(headers ${QM_PCH_STD} ${QM_PCH_QT_CORE})
  if(arg_WIDGETS)
    list(APPEND headers ${QM_PCH_QT_WIDGETS})
  endif()
  if(arg_TESTS)
    list(APPEND headers ${QM_PCH_TESTS})
    if(arg_WIDGETS)
      list(APPEND headers ${QM_PCH_WIDGET_TESTS})
    endif()
  endif()
  set(cxx_headers)
  foreach(header ${headers})
    list(APPEND cxx_headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${cxx_headers})
endfunction()

if(QM_PRECOMPILE_HEADERS)
  qm_precompile_headers(qm_pch_core)
endif()

function(qm_reuse_precompiled_headers target donor)
  if(QM_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
endfunction()
