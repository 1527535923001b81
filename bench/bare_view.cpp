// The bare side of the launcher start benchmark: a QWebEngineView of the launcher's first window size
// showing the benchmark page from a file, nothing else. Prints the steady clock's milliseconds once the
// page's first frame is painted (its title turns "painted") and ends.
#include <QApplication>
#include <QTextStream>
#include <QUrl>
#include <QWebEngineView>

#include <chrono>

#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc != 2)
        return 2;
    // As the programs' engine does: Chromium's sandbox can't run as root.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QWebEngineView view;
    QObject::connect(&view, &QWebEngineView::titleChanged, [](const QString& title) {
        if (title != QLatin1String("painted"))
            return;
        QTextStream(stdout) << std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
                                   .count()
                            << '\n';
        QCoreApplication::exit(0);
    });
    view.resize(312, 455);
    view.show();
    view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    return application.exec();
}
