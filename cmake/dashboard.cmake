# The dashboard window: its controller, the application menu, navigation, and the pages.
find_package(ICU REQUIRED COMPONENTS uc)
add_library(tarvel_dashboard STATIC
    src/dashboard/DashboardContent.cpp
    src/dashboard/DashboardNavigation.cpp
    src/dashboard/DashboardPages.cpp
    src/dashboard/DashboardSection.cpp
    src/dashboard/DashboardStyle.cpp
    src/dashboard/DashboardView.cpp
    src/dashboard/DashboardWindow.cpp
    src/dashboard/DashboardWindowController.cpp
    src/dashboard/DictationList.cpp
    src/dashboard/DictationListDelegate.cpp
    src/dashboard/DictationListPage.cpp
    src/dashboard/DictationListView.cpp
    src/dashboard/DictionaryPage.cpp
    src/dashboard/DictionaryView.cpp
    src/dashboard/MainMenu.cpp
    src/dashboard/Symbol.cpp
    src/dashboard/TileIcon.cpp
    resources/symbols/symbols.qrc
)
set_target_properties(tarvel_dashboard PROPERTIES AUTOMOC ON AUTORCC ON)
target_include_directories(tarvel_dashboard PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tarvel_dashboard PUBLIC tarvel_history tarvel_foundation Qt6::Widgets
                                       PRIVATE Qt6::Svg ICU::uc)

add_executable(dashboard_bench bench/DashboardBench.cpp)
set_target_properties(dashboard_bench PROPERTIES AUTOMOC ON)
target_link_libraries(dashboard_bench PRIVATE tarvel_dashboard Qt6::Test)

tarvel_add_test(dashboard_models_test SOURCES tests/unit/DashboardModelsTest.cpp
                LIBS tarvel_dashboard)
tarvel_add_test(dictation_list_view_test SOURCES tests/unit/DictationListViewTest.cpp
                LIBS tarvel_dashboard)
tarvel_add_test(dashboard_window_test SOURCES tests/unit/DashboardWindowTest.cpp
                LIBS tarvel_dashboard GUI)
