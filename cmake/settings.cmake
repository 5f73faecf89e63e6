# The settings window: the form's model, its widget and the window that hosts it.
add_library(tarvel_settings STATIC
    src/settings/ShortcutCapture.h
    src/settings/SettingsView.cpp
    src/settings/SettingsForm.cpp
    src/settings/SettingsWindow.cpp
    src/settings/SymbolLabel.cpp
)
set_target_properties(tarvel_settings PROPERTIES AUTOMOC ON)
target_link_libraries(tarvel_settings PUBLIC tarvel_labs tarvel_account tarvel_foundation
                                             Qt6::Widgets Qt6::Svg QCoro6::Core)
qt_add_resources(tarvel_settings settings_icons PREFIX /icons BASE resources/icons FILES
    resources/icons/exclamationmark.triangle.fill.svg resources/icons/checkmark.circle.fill.svg)

tarvel_add_test(settings_view_test SOURCES tests/unit/SettingsViewTest.cpp
                LIBS tarvel_settings tarvel_controller_fakes)
