# Transcription and cleanup clients for the own-key back ends and the hosted service.
tarvel_add_test(fake_server_test SOURCES tests/integration/FakeServerTest.cpp LABELS integration)
