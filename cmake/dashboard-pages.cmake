# The dashboard's insights and Labs pages and the history page's figure strip: their models
# (Qt Core, testable without a display) and the widgets that draw them.
add_library(tarvel_dashboard_pages STATIC
    src/dashboard/FigureText.cpp
    src/dashboard/UsageCard.cpp
    src/dashboard/StatsCard.cpp
    src/dashboard/InsightsView.cpp
    src/dashboard/LabsView.cpp
    src/dashboard/PageStyle.cpp
    src/dashboard/AdaptiveGridLayout.cpp
    src/dashboard/UsageCardWidget.cpp
    src/dashboard/StatsCardWidget.cpp
    src/dashboard/WordsPerDayChart.cpp
    src/dashboard/InsightsPage.cpp
    src/dashboard/SegmentedPicker.cpp
    src/dashboard/LabsPage.cpp
)
set_target_properties(tarvel_dashboard_pages PROPERTIES AUTOMOC ON)
target_include_directories(tarvel_dashboard_pages PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tarvel_dashboard_pages PUBLIC tarvel_labs tarvel_controller tarvel_history
                      tarvel_overlay tarvel_foundation Qt6::Widgets Qt6::Charts)

tarvel_add_test(insights_view_test SOURCES tests/unit/InsightsViewTest.cpp
                LIBS tarvel_dashboard_pages GUI)
tarvel_add_test(labs_view_test SOURCES tests/unit/LabsViewTest.cpp
                LIBS tarvel_dashboard_pages tarvel_controller_fakes GUI)
