# Settings, secrets, preferences, back ends, languages, shortcut value, model resolver, HTTP session.
add_library(tarvel_foundation STATIC
    src/engine/Settings.cpp
    src/engine/Keychain.cpp
    src/engine/Prefs.cpp
    src/engine/Provider.cpp
    src/engine/HotkeySpec.cpp
    src/engine/SpokenLanguage.cpp
    src/engine/ModelResolver.cpp
    src/engine/TarvelError.cpp
    src/engine/TarvelNetwork.cpp
    src/engine/PreciseSleep.cpp
    src/account/AccountSessionStore.cpp
    src/platform/secrets/LibsecretStore.cpp
)
set_target_properties(tarvel_foundation PROPERTIES AUTOMOC ON)
target_include_directories(tarvel_foundation PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tarvel_foundation PUBLIC Qt6::Core Qt6::Network QCoro6::Core QCoro6::Network
                                        PRIVATE PkgConfig::LIBSECRET)

# Shared by every test executable.
add_library(tarvel_test_support STATIC
    tests/support/FakeSecretStore.h
    tests/support/TestEnvironment.h
    tests/support/QtPrinters.h
    tests/support/FakeServer.h
    tests/support/FakeServer.cpp
)
set_target_properties(tarvel_test_support PROPERTIES AUTOMOC ON LINKER_LANGUAGE CXX)
target_include_directories(tarvel_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests/support
                                                      ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(tarvel_test_support PUBLIC tarvel_foundation Qt6::Test GTest::gtest
                                                 GTest::gmock PkgConfig::HTTPLIB)
# The fake HTTP(S) server makes its test certificates with OpenSSL.
find_package(OpenSSL REQUIRED)
target_link_libraries(tarvel_test_support PUBLIC OpenSSL::SSL OpenSSL::Crypto)
add_library(tarvel_test_main_core OBJECT tests/support/TestMainCore.cpp)
target_link_libraries(tarvel_test_main_core PUBLIC Qt6::Core GTest::gtest)
add_library(tarvel_test_main_gui OBJECT tests/support/TestMainGui.cpp)
target_link_libraries(tarvel_test_main_gui PUBLIC Qt6::Widgets GTest::gtest)

tarvel_add_test(settings_test SOURCES tests/unit/SettingsTest.cpp)

tarvel_add_test(prefs_test SOURCES tests/unit/PrefsTest.cpp)
tarvel_add_test(hotkey_spec_test SOURCES tests/unit/HotkeySpecTest.cpp)
tarvel_add_test(spoken_language_test SOURCES tests/unit/SpokenLanguageTest.cpp)
tarvel_add_test(model_resolver_test SOURCES tests/unit/ModelResolverTest.cpp)
tarvel_add_test(keychain_test SOURCES tests/unit/KeychainTest.cpp)
tarvel_add_test(keychain_secret_service_test SOURCES tests/integration/KeychainSecretServiceTest.cpp
                LABELS integration keyring)
# Inside a display of its own, where the keyring's unlock prompt can appear.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/integration/with-xvfb.sh)
tarvel_add_test(keychain_no_prompt_test SOURCES tests/integration/KeychainNoPromptTest.cpp
                LABELS integration keyring)
unset(CMAKE_CROSSCOMPILING_EMULATOR)
