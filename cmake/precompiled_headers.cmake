# Precompiled headers: the Qt, nlohmann and GoogleTest headers that nearly every file of a target parses.
# A target gets the headers of the libraries it links (directly or through other targets), so no
# header is precompiled with flags or include paths its target does not have. Making one costs about as
# much as compiling three files, so targets with fewer files than this go without.
set(ORBEK_PCH_MIN_SOURCES 4)

set(ORBEK_PCH_QT_CORE
  <QByteArray> <QDateTime> <QDebug> <QDir> <QFile> <QFuture> <QHash> <QList> <QMap> <QObject> <QPointer> <QSet>
  <QString> <QStringList> <QTimer> <QUrl> <QVariant>
  <algorithm> <functional> <map> <memory> <optional> <string> <vector>)
set(ORBEK_PCH_QT_GUI <QColor> <QFont> <QImage> <QPainter> <QPixmap>)
set(ORBEK_PCH_QT_WIDGETS <QApplication> <QBoxLayout> <QLabel> <QPushButton> <QWidget>)
set(ORBEK_PCH_QT_NETWORK <QNetworkAccessManager> <QNetworkReply> <QNetworkRequest>)
set(ORBEK_PCH_QT_TEST <QSignalSpy> <QTest>)
set(ORBEK_PCH_NLOHMANN <nlohmann/json.hpp>)
set(ORBEK_PCH_GTEST <gtest/gtest.h>)
set(ORBEK_PCH_GMOCK <gmock/gmock.h>)

# Every library target reaches through its link libraries, itself included, into out.
function(_orbek_link_closure target out)
  set(seen ${${out}})
  if(${target} IN_LIST seen)
    return()
  endif()
  list(APPEND seen ${target})
  if(TARGET ${target})
    get_target_property(imported ${target} IMPORTED)
    if(imported)
      get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(direct ${target} LINK_LIBRARIES)
      get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
      set(links ${direct} ${interface})
    endif()
    foreach(link ${links})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(link AND NOT link MATCHES "NOTFOUND$" AND NOT link MATCHES "^\\$<")
        _orbek_link_closure(${link} seen)
      endif()
    endforeach()
  endif()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The headers to precompile for target, from what it links.
function(_orbek_pch_headers target out)
  set(closure)
  _orbek_link_closure(${target} closure)
  set(headers)
  foreach(pair "Qt6::Core;QT_CORE" "Qt6::Gui;QT_GUI" "Qt6::Widgets;QT_WIDGETS" "Qt6::Network;QT_NETWORK"
      "Qt6::Test;QT_TEST" "nlohmann_json::nlohmann_json;NLOHMANN" "GTest::gtest;GTEST" "GTest::gmock;GMOCK")
    list(GET pair 0 library)
    list(GET pair 1 set)
    if(library IN_LIST closure)
      list(APPEND headers ${ORBEK_PCH_${set}})
    endif()
  endforeach()
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

# orbek_precompile_headers(<target> [REUSE_FROM <host>])
# With REUSE_FROM, target shares host's precompiled header; both must have the same flags and definitions.
function(orbek_precompile_headers target)
  cmake_parse_arguments(P "" "REUSE_FROM" "" ${ARGN})
  if(P_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${P_REUSE_FROM})
    return()
  endif()
  _orbek_pch_headers(${target} headers)
  if(headers)
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
endfunction()
