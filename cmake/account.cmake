# Hosted-service account client, endpoints, account status and the rejected-session rule.
add_library(tarvel_account STATIC
    src/account/AccountError.cpp
    src/account/AccountClient.cpp
    src/account/AccountInfo.cpp
    src/account/AccountStatus.cpp
    src/account/DeviceSession.cpp
    src/account/SessionRejection.cpp
)
set_target_properties(tarvel_account PROPERTIES AUTOMOC ON)
target_link_libraries(tarvel_account PUBLIC tarvel_foundation Qt6::Core Qt6::Network QCoro6::Core
                                            QCoro6::Network)

tarvel_add_test(account_vocabulary_test SOURCES tests/unit/AccountVocabularyTest.cpp
                LIBS tarvel_account)
tarvel_add_test(account_client_test SOURCES tests/integration/AccountClientTest.cpp
                LIBS tarvel_account LABELS integration)
