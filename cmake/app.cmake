# The tray program: the tray menu and icons, stand-in windows, and the composition root that
# wires every shared instance.
add_library(tarvel_tray STATIC
    src/app/TrayMenu.cpp
    src/app/PlaceholderWindow.cpp
    src/app/SettingsOpener.cpp
    resources/icons/icons.qrc
)
set_target_properties(tarvel_tray PROPERTIES AUTOMOC ON AUTORCC ON)
target_link_libraries(tarvel_tray PUBLIC tarvel_shell tarvel_dashboard Qt6::Widgets Qt6::Svg)
tarvel_add_test(tray_menu_test SOURCES tests/unit/TrayMenuTest.cpp LIBS tarvel_tray GUI)

add_executable(dovrane-tarvel
    src/app/main.cpp
    src/app/DisplayCheck.cpp
    src/app/DovraneTarvelApp.cpp
    src/app/DesktopServices.cpp
)
set_target_properties(dovrane-tarvel PROPERTIES AUTOMOC ON)
target_link_libraries(dovrane-tarvel PRIVATE tarvel_tray tarvel_dashboard tarvel_shell tarvel_overlay
                      tarvel_controller tarvel_desktop tarvel_history tarvel_transcriber
                      tarvel_labs tarvel_account tarvel_foundation Qt6::Widgets X11::X11)

# The end-to-end check of a whole dictation (run by tests/e2e/dictation.e2e.sh inside the
# desktop it makes) and the latency benchmark over the same harness.
add_library(tarvel_e2e_harness STATIC tests/e2e/DesktopHarness.cpp tests/e2e/DesktopHarness.h)
set_target_properties(tarvel_e2e_harness PROPERTIES AUTOMOC ON)
target_include_directories(tarvel_e2e_harness PUBLIC ${CMAKE_SOURCE_DIR}/tests/e2e)
target_link_libraries(tarvel_e2e_harness PUBLIC Qt6::Widgets PRIVATE X11::X11 X11::Xtst)
add_executable(dictation_e2e tests/e2e/DictationE2E.cpp)
target_link_libraries(dictation_e2e PRIVATE tarvel_e2e_harness tarvel_test_support GTest::gtest)
add_dependencies(dictation_e2e dovrane-tarvel)

add_executable(dictation_latency_bench bench/DictationLatencyBench.cpp)
target_link_libraries(dictation_latency_bench PRIVATE tarvel_e2e_harness tarvel_test_support)
add_dependencies(dictation_latency_bench dovrane-tarvel)
