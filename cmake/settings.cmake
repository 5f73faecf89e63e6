# The settings window's parts: the account section and the shortcut recorder, their models and
# widgets.
add_library(tarvel_settings STATIC
    src/settings/HotkeyRecorder.cpp
    src/settings/SettingsAccountSection.cpp
    src/settings/SectionStyle.cpp
    src/settings/SettingsAccountSectionWidget.cpp
    src/settings/HotkeyCaptureRow.cpp
    src/settings/HotkeyRow.cpp
)
set_target_properties(tarvel_settings PROPERTIES AUTOMOC ON)
target_include_directories(tarvel_settings PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tarvel_settings PUBLIC tarvel_controller tarvel_labs tarvel_account
                                             tarvel_foundation Qt6::Widgets Qt6::Svg)
qt_add_resources(tarvel_settings tarvel_settings_icons PREFIX /icons BASE resources/icons FILES
    resources/icons/exclamationmark.triangle.fill.svg resources/icons/checkmark.seal.fill.svg)

tarvel_add_test(hotkey_recorder_test SOURCES tests/unit/HotkeyRecorderTest.cpp
                LIBS tarvel_settings tarvel_controller_fakes)
tarvel_add_test(settings_account_section_test SOURCES tests/unit/SettingsAccountSectionTest.cpp
                LIBS tarvel_settings)
