#include "profileoption.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    ProfileOption::apply(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ekvo"));
    QApplication::setApplicationVersion(QStringLiteral("5.6.20170118"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Ekvo"));
    window.resize(960, 640);
    window.show();
    return app.exec();
}
