#pragma once

#include <QString>

// The computer's name as the user set it: the pretty host name of /etc/machine-info, else the
// host name. Empty when neither is set.
class ComputerName {
public:
    static QString localizedName();
    // The PRETTY_HOSTNAME of a machine-info file (shell-style quoting), empty when absent.
    static QString prettyHostName(const QString& machineInfoPath);

    ComputerName() = delete;
};
