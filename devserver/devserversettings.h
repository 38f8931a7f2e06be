#pragma once

#include "devhttpservice.h"

#include <QString>
#include <QStringList>

// The stand-in's command line. Every port is a setting; 0 lets the system pick a free one.
class DevServerSettings
{
public:
    enum Outcome { Run, ShowHelp, Invalid };

    // Fills the settings from the program's arguments; message holds the help or the error text.
    Outcome parse(const QStringList &arguments, QString *message);
    // Every port 0, so that the system picks free ones (a stand-in inside a test or benchmark).
    void useFreePorts();

    quint16 loginPort = 4666;
    quint16 subPort = 4668; // one number for TCP and UDP
    quint16 filePort = 4667;
    quint16 httpPort = 2339;
    quint16 relayPort = 7080;
    quint16 sitePort = 2340; // update check and log upload (HTTP)
    QString updateVersion = QStringLiteral("5.6.20170118"); // named by the version file
    QString updateDescription; // its release notes
    QString dataFolder; // absolute, created by parse
    double timeScale = 1.0; // --time-scale, else EKVO_TIMING_SCALE, else 1
    int employees = 20; // size of the seeded directory
    QString seedPassword = QStringLiteral("123456"); // of every seeded account
    QString httpGuid = QString::fromLatin1(DevHttpService::kDefaultGuid); // of the organisation HTTP service
    bool directoryOverHttp = false; // --directory-mode http: clients download the directory page by page
};
