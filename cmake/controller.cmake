# The dictation controller and the interfaces of what it drives.
add_library(tarvel_controller STATIC
    src/engine/TarvelController.cpp
    src/engine/ports/AudioRecorderPort.h
    src/engine/ports/HotkeyMonitorFactory.h
    src/engine/ports/HotkeyMonitorPort.h
    src/engine/ports/LabsAnswerPort.h
    src/engine/ports/MicrophoneAuthorization.h
    src/engine/ports/OverlayPort.h
    src/engine/ports/SoundPlayer.h
    src/engine/ports/TextInserterPort.h
    src/engine/ports/TranscriptionPort.h
)
set_target_properties(tarvel_controller PROPERTIES AUTOMOC ON)
target_link_libraries(tarvel_controller PUBLIC tarvel_history tarvel_foundation QCoro6::Core)

# Test fakes of those interfaces.
add_library(tarvel_controller_fakes STATIC
    tests/support/fakes/Gate.h
    tests/support/fakes/FakeAudioRecorder.h
    tests/support/fakes/FakeHotkeyMonitor.h
    tests/support/fakes/FakeLabsAnswer.h
    tests/support/fakes/FakeMicrophone.h
    tests/support/fakes/FakeOverlay.h
    tests/support/fakes/FakeSoundPlayer.h
    tests/support/fakes/FakeTextInserter.h
    tests/support/fakes/FakeTranscriber.h
)
set_target_properties(tarvel_controller_fakes PROPERTIES AUTOMOC ON LINKER_LANGUAGE CXX)
target_include_directories(tarvel_controller_fakes PUBLIC ${CMAKE_SOURCE_DIR}/tests/support/fakes)
target_link_libraries(tarvel_controller_fakes PUBLIC tarvel_foundation QCoro6::Core Qt6::Core)

tarvel_add_test(tarvel_controller_test
    SOURCES tests/unit/TarvelControllerTest.cpp
    LIBS tarvel_controller tarvel_controller_fakes)
