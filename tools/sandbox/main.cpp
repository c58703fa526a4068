#include "sandbox/BidPages.h"
#include "sandbox/ItemPages.h"
#include "sandbox/SignInPages.h"
#include "sandbox/Site.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillon-sandbox"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The simulated auction site. Serves each logical host (%1) on its own loopback port and takes "
        "commands as JSON posted to the control port, e.g. {\"cmd\":\"knob\",...}, {\"cmd\":\"log\"}, "
        "{\"cmd\":\"clearlog\"}, {\"cmd\":\"ports\"}.")
                                         .arg(sandbox::Site::hostNames().join(QStringLiteral(", "))));
    parser.addHelpOption();
    const QCommandLineOption basePort(QStringLiteral("base-port"),
                                      QStringLiteral("Serve the hosts on fixed ports from <port> upwards, in the "
                                                     "order above (default: free ports)."),
                                      QStringLiteral("port"));
    const QCommandLineOption controlPort(QStringLiteral("control-port"),
                                         QStringLiteral("Control port (default: a free port, or the port after the "
                                                        "hosts when --base-port is given)."),
                                         QStringLiteral("port"));
    const QCommandLineOption portsFile(QStringLiteral("ports-file"),
                                       QStringLiteral("Write the port map as JSON ({\"item\":port,...}) to <file>."),
                                       QStringLiteral("file"));
    parser.addOption(basePort);
    parser.addOption(controlPort);
    parser.addOption(portsFile);
    parser.process(app);

    sandbox::Site::Options options;
    bool ok = true;
    if (parser.isSet(basePort)) {
        const uint p = parser.value(basePort).toUInt(&ok);
        if (!ok || p == 0 || p + sandbox::Site::hostNames().size() > 65535) {
            std::fprintf(stderr, "quillon-sandbox: bad --base-port\n");
            return 2;
        }
        options.basePort = quint16(p);
    }
    if (parser.isSet(controlPort)) {
        const uint p = parser.value(controlPort).toUInt(&ok);
        if (!ok || p == 0 || p > 65535) {
            std::fprintf(stderr, "quillon-sandbox: bad --control-port\n");
            return 2;
        }
        options.controlPort = int(p);
    }

    sandbox::Site site(options);
    sandbox::ItemPages::install(site);
    sandbox::SignInPages::install(site);
    sandbox::BidPages::install(site);
    if (!site.start()) {
        std::fprintf(stderr, "quillon-sandbox: %s\n", qPrintable(site.errorString()));
        return 1;
    }
    if (parser.isSet(portsFile) && !site.writePortsFile(parser.value(portsFile))) {
        std::fprintf(stderr, "quillon-sandbox: cannot write %s\n", qPrintable(parser.value(portsFile)));
        return 1;
    }
    std::printf("%s\n", QJsonDocument(site.portMap()).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return app.exec();
}
