# The tray shell's Qt-Core logic: the menu rows, the launch sequence and its permission timers,
# one running copy per user.
add_library(tarvel_shell STATIC
    src/app/MenuView.cpp
    src/app/AppDelegate.cpp
    src/platform/instance/SingleInstance.cpp
)
set_target_properties(tarvel_shell PROPERTIES AUTOMOC ON)
target_include_directories(tarvel_shell PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tarvel_shell PUBLIC tarvel_foundation tarvel_account Qt6::Core)

tarvel_add_test(menu_view_test SOURCES tests/unit/MenuViewTest.cpp LIBS tarvel_shell)
tarvel_add_test(app_delegate_test SOURCES tests/unit/AppDelegateTest.cpp LIBS tarvel_shell)
tarvel_add_test(single_instance_test SOURCES tests/unit/SingleInstanceTest.cpp LIBS tarvel_shell)
