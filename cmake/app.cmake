add_executable(dovrane-tarvel src/app/main.cpp)
set_target_properties(dovrane-tarvel PROPERTIES AUTOMOC ON)
target_link_libraries(dovrane-tarvel PRIVATE tarvel_foundation Qt6::Widgets)
