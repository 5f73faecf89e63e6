# The desktop end of a dictation: global shortcut, recorder, paste and sounds, with their Linux
# stand-ins (X11 grabs and XTest, the clipboard service, audio input, sound player).
add_library(tarvel_desktop STATIC
    src/platform/x11/KeyCodeTable.cpp
    src/platform/x11/X11Connection.cpp
    src/platform/x11/X11Keymap.cpp
    src/platform/x11/KeyRepeatFilter.cpp
    src/platform/x11/X11KeyGrabs.cpp
    src/platform/x11/X11TestDisplay.cpp
    src/platform/x11/X11KeySynthesizer.cpp
    src/platform/x11/X11Trust.cpp
    src/platform/x11/X11LocalKeyEvents.cpp
    src/platform/clipboard/SystemClipboard.cpp
    src/platform/clipboard/X11SelectionReader.cpp
    src/platform/audio/LevelMeter.cpp
    src/platform/audio/WavWriter.cpp
    src/platform/audio/QtAudioInput.cpp
    src/platform/sounds/QtSoundPlayer.cpp
    src/engine/HotkeyMonitor.cpp
    src/engine/AudioRecorder.cpp
    src/engine/TextInserter.cpp
)
set_target_properties(tarvel_desktop PROPERTIES AUTOMOC ON)
target_include_directories(tarvel_desktop PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tarvel_desktop PUBLIC tarvel_foundation Qt6::Core Qt6::Gui Qt6::Multimedia
                                     PRIVATE Qt6::Widgets X11::X11 X11::Xtst X11::xcb)
# Made by resources/sounds/make-sounds.py.
qt_add_resources(tarvel_desktop tarvel_sounds PREFIX /sounds BASE resources/sounds FILES
    resources/sounds/Pop.wav resources/sounds/Tink.wav resources/sounds/Funk.wav
    resources/sounds/Basso.wav)

# Tests that need a display run under a wrapper that starts a private Xvfb.
set(TARVEL_WITH_XVFB ${CMAKE_SOURCE_DIR}/tests/integration/with-xvfb.sh)

tarvel_add_test(hotkey_monitor_test SOURCES tests/unit/HotkeyMonitorTest.cpp LIBS tarvel_desktop)
tarvel_add_test(audio_recorder_test SOURCES tests/unit/AudioRecorderTest.cpp LIBS tarvel_desktop)
tarvel_add_test(text_inserter_test SOURCES tests/unit/TextInserterTest.cpp LIBS tarvel_desktop)

set(CMAKE_CROSSCOMPILING_EMULATOR ${TARVEL_WITH_XVFB})
tarvel_add_test(hotkey_grab_test SOURCES tests/integration/HotkeyGrabTest.cpp
                LIBS tarvel_desktop X11::xcb GUI LABELS integration)
tarvel_add_test(paste_test SOURCES tests/integration/PasteTest.cpp
                LIBS tarvel_desktop X11::xcb GUI LABELS integration)
unset(CMAKE_CROSSCOMPILING_EMULATOR)
tarvel_add_test(recorder_sound_server_test SOURCES tests/integration/RecorderSoundServerTest.cpp
                LIBS tarvel_desktop LABELS integration)
tarvel_add_test(sound_player_test SOURCES tests/unit/SoundPlayerTest.cpp LIBS tarvel_desktop GUI)
tarvel_add_test(x11_keymap_test SOURCES tests/unit/X11KeymapTest.cpp LIBS tarvel_desktop)
tarvel_add_test(x11_local_key_events_test SOURCES tests/unit/X11LocalKeyEventsTest.cpp
                LIBS tarvel_desktop Qt6::Widgets GUI)
