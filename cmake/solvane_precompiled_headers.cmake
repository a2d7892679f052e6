# Precompiled headers, for the builds that compile everything from scratch to run the tests (the
# debug and asan presets turn SOLVANE_PRECOMPILED_HEADERS on). Most of a translation unit's time
# goes on reading Qt's, the standard library's, JSON's and GoogleTest's headers again; read once
# per target, a widget file compiles in about half the time. The release build (scripts/run)
# leaves them off, so a file that forgets an include of its own still fails to build there.
option(SOLVANE_PRECOMPILED_HEADERS "Precompile the headers most files include" OFF)

set(solvane_pch_std <algorithm> <chrono> <cmath> <cstdint> <functional> <map> <memory> <optional> <stdexcept>
    <string> <string_view> <utility> <vector>)
set(solvane_pch_core ${solvane_pch_std} <QByteArray> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject>
    <QPointer> <QRegularExpression> <QString> <QStringList> <QTimer> <QUrl> <qcoro/qcorotask.h> <nlohmann/json.hpp>)
set(solvane_pch_ui ${solvane_pch_core} <QAccessible> <QApplication> <QEvent> <QHBoxLayout> <QLabel> <QLineEdit>
    <QPainter> <QPlainTextEdit> <QScrollArea> <QScrollBar> <QVBoxLayout> <QWidget>)
# Not Qt Test's headers: what they declare depends on which Qt modules a test links.
set(solvane_pch_test ${solvane_pch_ui} <QTemporaryDir> <gtest/gtest.h>)
set(solvane_pch_backend ${solvane_pch_std} <list> <mutex> <thread> <nlohmann/json.hpp>
    <boost/asio/io_context.hpp> <boost/asio/ip/tcp.hpp> <boost/asio/steady_timer.hpp>
    <boost/beast/core/flat_buffer.hpp> <boost/beast/http/parser.hpp> <boost/beast/http/string_body.hpp>)

# solvane_precompile(<target> <core|ui|test|backend>): the target compiles that set of headers once.
function(solvane_precompile target kind)
  if(SOLVANE_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${solvane_pch_${kind}})
  endif()
endfunction()

# solvane_precompile_from(<target> <holder>): the target uses the headers <holder> compiled; both
# must be compiled with the same options (a mismatch stops the build: -Winvalid-pch with -Werror).
function(solvane_precompile_from target holder)
  if(SOLVANE_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM ${holder})
  endif()
endfunction()
