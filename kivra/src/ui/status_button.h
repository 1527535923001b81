#pragma once

#include <QWidget>

class QLabel;

namespace ui {

// One indicator of the main window's status area: an icon and a short text.
class StatusButton : public QWidget
{
    Q_OBJECT

public:
    StatusButton(const QString& iconPath, const QString& text, QWidget* parent = nullptr);

    void setStatus(const QString& iconPath, const QString& text);
    QString text() const;
    QString iconPath() const { return iconPath_; }

private:
    QLabel* iconLabel_;
    QLabel* textLabel_;
    QString iconPath_;
};

} // namespace ui
