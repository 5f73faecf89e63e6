# The listening overlay: model, capsule view, spinner and the panel window.
add_library(tarvel_overlay STATIC
    src/engine/OverlayModel.cpp
    src/engine/OverlayView.cpp
    src/engine/Spinner.cpp
    src/engine/OverlayPanel.cpp
)
set_target_properties(tarvel_overlay PROPERTIES AUTOMOC ON)
target_include_directories(tarvel_overlay PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tarvel_overlay PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets)

tarvel_add_test(overlay_test SOURCES tests/unit/OverlayPanelTest.cpp LIBS tarvel_overlay GUI)
