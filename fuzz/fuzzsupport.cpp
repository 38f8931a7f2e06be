/*
 * Gives the fuzz targets one process-wide Qt environment and the small helpers they share. The
 * first setUp call decides the kind of application object; later calls return at once, whatever
 * they ask for. processEvents works through that object's queue between inputs, and tearDown
 * deletes it at the end.
 */
#include "fuzzsupport.h"

#include "ektest.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace EkFuzz {

void setUp(App app)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Qt reads the platform name while the application object is constructed, so it has to be set
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    // libFuzzer's and the sanitizers' handlers report a crash or a broken property with the input
    // that caused it; the home folder goes at exit.
    static const EkTest::TestEnvironment environment(EkTest::TestEnvironment::Crashes::Untraced);
    // The application object keeps references to argc and argv, so they must outlive this call.
    static int argc = 1;
    static char name[] = "ekvo-fuzz";
    static char *argv[] = { name, nullptr };
    if (app == App::Widgets)
        new QApplication(argc, argv);
    else if (app == App::Gui)
        new QGuiApplication(argc, argv);
    else
        new QCoreApplication(argc, argv);
}

void tearDown()
{
    delete QCoreApplication::instance();
}

QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
}

void processEvents()
{
    // Outside a running event loop processEvents leaves deferred deletes waiting, so they are sent
    // explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void fail(const char *what)
{
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

} // namespace EkFuzz
