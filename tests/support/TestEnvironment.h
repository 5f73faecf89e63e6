#pragma once

#include <QTemporaryDir>
#include <memory>

#include "FakeSecretStore.h"
#include "QtPrinters.h"
#include "engine/core/Keychain.h"
#include "engine/core/Settings.h"

// A fresh settings file and an in-memory keychain, installed as the shared ones for one test.
class TestEnvironment {
public:
    TestEnvironment()
        : settings(std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.ini")))) {
        Settings::setShared(settings.get());
        Keychain::setStore(&secrets);
    }
    ~TestEnvironment() {
        Settings::setShared(nullptr);
        Keychain::setStore(nullptr);
    }
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    QTemporaryDir dir;
    FakeSecretStore secrets;
    std::unique_ptr<Settings> settings;
};
