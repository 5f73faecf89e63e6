# Transcription and cleanup clients for the own-key back ends and the hosted service.
add_library(tarvel_transcriber STATIC
    src/engine/APIError.cpp
    src/engine/AccountErrorBody.cpp
    src/engine/MultipartBody.cpp
    src/engine/Transcriber.cpp
    src/engine/TranscriberCleanup.cpp
    src/engine/TranscriberHosted.cpp
    src/engine/TranscriptionService.cpp
)
target_link_libraries(tarvel_transcriber PUBLIC tarvel_foundation tarvel_account tarvel_history
                                                Qt6::Core Qt6::Network QCoro6::Core QCoro6::Network)

tarvel_add_test(fake_server_test SOURCES tests/integration/FakeServerTest.cpp LABELS integration)
tarvel_add_test(transcriber_test SOURCES tests/integration/TranscriberTest.cpp
                LIBS tarvel_transcriber LABELS integration)
tarvel_add_test(cleanup_test SOURCES tests/integration/CleanupTest.cpp
                LIBS tarvel_transcriber LABELS integration)
tarvel_add_test(hosted_transcriber_test SOURCES tests/integration/HostedTranscriberTest.cpp
                LIBS tarvel_transcriber LABELS integration)
# Certificate trust is process-wide: each of these runs in a process of its own.
tarvel_add_test(untrusted_certificate_test SOURCES tests/integration/UntrustedCertificateTest.cpp
                LIBS tarvel_transcriber LABELS integration)
tarvel_add_test(extra_ca_file_test SOURCES tests/integration/ExtraCaFileTest.cpp
                LIBS tarvel_transcriber LABELS integration)
