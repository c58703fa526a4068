// Build step: enciphers the plain text table into the resource the program carries.
#include "common/Rc4.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        qWarning("usage: quillon-textcrypt PLAIN OUT [PASSPHRASE]");
        return 2;
    }
    QFile in(args[1]);
    QFile out(args[2]);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return 1;
    const QByteArray pass = args.size() > 3 ? args[3].toLatin1() : QByteArrayLiteral("Quillon");
    out.write(Rc4::crypt(in.readAll(), pass));
    return out.flush() ? 0 : 1;
}
