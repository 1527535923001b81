/*
 * Queues notification strings from the agent, parses each as a PublishMsg and, for printer and
 * network changes, shows a registered notice in one shared NotifyMessageBox and emits a
 * MainWindowMsg to the main window. doMessage takes at most one entry per call and then starts a 2
 * s single-shot timer whose timeout calls it again, so a burst of messages is spread 2 s apart.
 * registerViewers has to run before a notice is shown, since the box finds each notice's content
 * by its key.
 */
#include "ui/notification_manager.h"

#include "ui/resource_text.h"

#include <toolbox/ipc_define/publish_msg.h>
#include <winframe/notify_message_box.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>

namespace ui {

// The box is the parent; with a null box the widget has no parent, and neither its close button
// nor a click closes anything.
CommonNotifyContentWgt::CommonNotifyContentWgt(
    const QString& iconPath, const QString& text, winframe::NotifyMessageBox* box)
    : QWidget(box)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setPixmap(QPixmap(iconPath));
    logo->setAlignment(Qt::AlignCenter);
    auto* textLabel = new QLabel(text, this);
    textLabel->setObjectName(QStringLiteral("text_content"));
    textLabel->setAlignment(Qt::AlignCenter);
    // The close button sits in the text label's own layout at the top right, so it lies over the
    // text rather than beside it.
    auto* textLayout = new QHBoxLayout(textLabel);
    textLayout->setContentsMargins(0, 0, 0, 0);
    auto* closeButton = new QToolButton(textLabel);
    closeButton->setIcon(QIcon(QStringLiteral(":applicationIcon/images/notify/notify_close.png")));
    closeButton->setToolTip(QStringLiteral("关闭"));
    textLayout->addWidget(closeButton, 0, Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(logo);
    layout->addWidget(textLabel);
    if (box != nullptr) {
        connect(closeButton, &QToolButton::clicked, box, &winframe::NotifyMessageBox::close);
        connect(this, &CommonNotifyContentWgt::clicked, box, &winframe::NotifyMessageBox::close);
    }
}

void CommonNotifyContentWgt::mousePressEvent(QMouseEvent* event)
{
    // A left click emits clicked, which closes the box and, for the printer notices, also opens
    // the printer settings; right clicks are swallowed and never reach the base class.
    if (event->button() == Qt::LeftButton) {
        emit clicked();
        return;
    }
    if (event->button() == Qt::RightButton) {
        return;
    }
    QWidget::mousePressEvent(event);
}

void CommonNotifyContentWgt::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers a press before the double-click event, so clicked has already been emitted, and
    // the box closed, by the time this runs.
    emit dbclicked();
    QWidget::mouseDoubleClickEvent(event);
}

// box_ and timer_ have no Qt parent; the destructor deletes them, the timer first.
NotificationManager::NotificationManager()
    : box_(new winframe::NotifyMessageBox)
    , timer_(new QTimer)
{
    box_->setStyleSheet(resourceText(QStringLiteral(":applicationIcon/notify.qss")));
    box_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    box_->setEdgeOpacity(0.6f);
    box_->setAlphaEdgeColor(QColor(60, 70, 80, 150));
    timer_->setSingleShot(true);
    timer_->setInterval(2000);
    connect(timer_, &QTimer::timeout, this, &NotificationManager::doMessage);
}

NotificationManager::~NotificationManager()
{
    delete timer_;
    delete box_;
}

void NotificationManager::registerViewers()
{
    struct Notice
    {
        const char* key;
        const char* icon;
        QString text;
        bool opensSettings;
    };
    // The keys must match the strings that doMessage and showProfileInMemory pass to show; only
    // the two printer notices open the settings when clicked.
    const Notice notices[] = {
        { "network_not_connected", ":applicationIcon/images/notify/network_not_connected.png",
            QStringLiteral("网络连接已断开，请检查网络设置"), false },
        { "printer_connected", ":applicationIcon/images/notify/printer_ok.png",
            QStringLiteral("打印机连接，单击显示打印机设置页面"), true },
        { "printer_not_connected", ":applicationIcon/images/notify/printer_not_available.png",
            QStringLiteral("打印机断开连接，单击显示打印机设置页面"), true },
        { "profile_in_memory", ":applicationIcon/images/notify/profile_in_memory.png",
            QStringLiteral("无法打开保存的登录数据，本次需重新登录，且登录不会保存"), false },
    };
    for (const Notice& notice : notices) {
        auto* content = new CommonNotifyContentWgt(QString::fromLatin1(notice.icon), notice.text, box_);
        box_->registerMsgViwer(QString::fromLatin1(notice.key), content);
        // Kept so that viewer() can find a content widget by key; a second registerViewers call
        // appends a second set, and viewer() then returns the first match.
        viewers_.append({ QString::fromLatin1(notice.key), content });
        if (notice.opensSettings) {
            connect(content, &CommonNotifyContentWgt::clicked, this,
                &NotificationManager::showMainWindowPrinterSettingPanel);
        }
    }
}

QWidget* NotificationManager::viewer(const QString& key) const
{
    for (const auto& entry : viewers_) {
        if (entry.first == key) {
            return entry.second;
        }
    }
    return nullptr;
}

void NotificationManager::notify(QString msg)
{
    // Each message is queued first and then tried at once, so an idle timer lets it be handled
    // immediately and a running one leaves it for the timeout.
    queue_.append(msg);
    doMessage();
}

void NotificationManager::doMessage()
{
    // While the timer runs, entries wait; the timeout call takes the next one.
    if (queue_.isEmpty() || timer_->isActive()) {
        return;
    }
    const QString text = queue_.takeFirst();
    box_->setMaximumSize(320, 64);
    // The previous notice is closed before each message, even one that shows nothing new.
    box_->close();
    toolbox::ipc_define::PublishMsg msg(QString(), QStringLiteral("notification"));
    msg.fromString(text);
    // Example: topic printerHasChanged with argument 2 shows printer_connected and emits
    // printerConnected; argument 4 only emits printerListChanged, with no notice; other values, or
    // any other argument count, do nothing.
    if (msg.topic() == QLatin1String("printerHasChanged") && msg.argumentCount() == 1) {
        switch (msg.argumentAt(0).toInt()) {
        case 1:
            box_->show(QStringLiteral("printer_not_connected"), QString());
            emit notifyMainWindownSignal(message::printerNotConnected);
            break;
        case 2:
            box_->show(QStringLiteral("printer_connected"), QString());
            emit notifyMainWindownSignal(message::printerConnected);
            break;
        case 4:
            emit notifyMainWindownSignal(message::printerListChanged);
            break;
        default:
            break;
        }
    } else if (msg.topic() == QLatin1String("networkHasChanged") && msg.argumentCount() == 2) {
        const int state = msg.argumentAt(0).toInt();
        const int value = msg.argumentAt(1).toInt();
        if (state == 1) {
            box_->show(QStringLiteral("network_not_connected"), QString());
            emit notifyMainWindownSignal(message::networkDisconnected);
        } else if (state == 2) {
            // Example: state 2 with value 99 gives networkGood, 150 gives networkNormal, and 200
            // or more gives networkBad; state 2 shows no notice, and states other than 1 and 2 do
            // nothing.
            emit notifyMainWindownSignal(value < 100 ? message::networkGood
                    : value < 200                    ? message::networkNormal
                                                     : message::networkBad);
        }
    }
    // Started for every message taken off the queue, even one with an unknown topic, so each
    // message uses a 2 s slot.
    timer_->start();
}

void NotificationManager::showProfileInMemory()
{
    // Skips the queue and the timer, so this notice appears at once and can replace one already on
    // screen.
    box_->setMaximumSize(320, 64);
    box_->show(QStringLiteral("profile_in_memory"), QString());
}

void NotificationManager::showMainWindowPrinterSettingPanel()
{
    emit notifyMainWindownSignal(message::showPrinterSettingPanel);
}

} // namespace ui
