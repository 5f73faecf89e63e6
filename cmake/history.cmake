# History records, the history store with its statistics and cost rates, the history log.
add_library(tarvel_history STATIC
    src/engine/Dictation.cpp
    src/engine/HistoryFileDecoder.cpp
    src/engine/HistoryLog.cpp
    src/engine/HistoryStore.cpp
    src/engine/HistoryWriter.cpp
    src/engine/LocalDays.cpp
    src/engine/Rates.cpp
)
set_target_properties(tarvel_history PROPERTIES AUTOMOC ON)
target_link_libraries(tarvel_history PUBLIC tarvel_foundation Qt6::Core)

tarvel_add_test(history_store_test
    SOURCES tests/unit/HistoryStoreTest.cpp tests/unit/DictationTest.cpp
            tests/unit/HistoryFileDecoderTest.cpp tests/unit/LocalDaysTest.cpp
    LIBS tarvel_history)

if(benchmark_FOUND)
    add_executable(history_bench bench/HistoryBench.cpp)
    target_link_libraries(history_bench PRIVATE tarvel_history benchmark::benchmark)
endif()

# What reaches the disk when the process ends right after an append.
add_executable(history_append_child tests/unit/HistoryAppendChild.cpp)
target_link_libraries(history_append_child PRIVATE tarvel_history)
tarvel_add_test(history_durability_test SOURCES tests/unit/HistoryDurabilityTest.cpp
    LIBS tarvel_history)
target_compile_definitions(history_durability_test PRIVATE
    HISTORY_APPEND_CHILD="$<TARGET_FILE:history_append_child>")
add_dependencies(history_durability_test history_append_child)
