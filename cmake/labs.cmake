# Sign-in model, Labs client, Labs session and the answer mode.
add_library(tarvel_labs STATIC
    src/account/AccountApi.cpp
    src/account/AccountSignIn.cpp
    src/account/ComputerName.cpp
    src/account/LabsAnswerAdapter.cpp
    src/account/LabsAnswerMode.cpp
    src/account/LabsClient.cpp
    src/account/LabsMode.cpp
    src/account/LabsProvider.cpp
    src/account/LabsSession.cpp
    src/platform/clock/WallClock.h
    src/platform/clock/SystemWallClock.cpp
)
set_target_properties(tarvel_labs PROPERTIES AUTOMOC ON)
target_link_libraries(tarvel_labs PUBLIC tarvel_account tarvel_foundation Qt6::Core Qt6::Network
                                         QCoro6::Core QCoro6::Network)

tarvel_add_test(labs_answer_mode_test SOURCES tests/unit/LabsAnswerModeTest.cpp LIBS tarvel_labs)
tarvel_add_test(labs_client_test SOURCES tests/integration/LabsClientTest.cpp LIBS tarvel_labs
                LABELS integration)
tarvel_add_test(account_sign_in_test SOURCES tests/unit/AccountSignInTest.cpp LIBS tarvel_labs)
tarvel_add_test(account_sign_in_server_test SOURCES tests/integration/AccountSignInServerTest.cpp
                LIBS tarvel_labs LABELS integration)
