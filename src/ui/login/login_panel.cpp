/*
 * A login form whose fields clear on focus and whose confirmation hands both texts out by a
 * signal, clearing the password first.
 */
#include "ui/login/login_panel.h"

#include "ui_login_panel.h"

#include <QEvent>

namespace gelmira {

LoginPanel::LoginPanel(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::LoginPanel>()) {
    ui_->setupUi(this);
    // The panel filters both fields' events itself; eventFilter clears whichever field gains
    // focus.
    ui_->loginEdit->installEventFilter(this);
    ui_->passwordEdit->installEventFilter(this);
    connect(ui_->confirmButton, &QPushButton::clicked, this, &LoginPanel::confirm);
    connect(ui_->passwordEdit, &QLineEdit::returnPressed, this, &LoginPanel::confirm);
}

LoginPanel::~LoginPanel() = default;

void LoginPanel::present() {
    ui_->loginEdit->setText(QStringLiteral("Login"));
    ui_->passwordEdit->clear();
    show();
    ui_->loginEdit->setFocus(Qt::OtherFocusReason);
}

void LoginPanel::clearPassword() {
    ui_->passwordEdit->clear();
}

QLineEdit* LoginPanel::loginField() const {
    return ui_->loginEdit;
}
QLineEdit* LoginPanel::passwordField() const {
    return ui_->passwordEdit;
}
QPushButton* LoginPanel::confirmButton() const {
    return ui_->confirmButton;
}

bool LoginPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == ui_->loginEdit)
            ui_->loginEdit->clear();
        else if (watched == ui_->passwordEdit)
            ui_->passwordEdit->clear();
    }
    // The event is never consumed, so the fields still take focus normally.
    return QWidget::eventFilter(watched, event);
}

void LoginPanel::confirm() {
    const QString login = ui_->loginEdit->text();
    const QString password = ui_->passwordEdit->text();
    // Clearing before emitting means the password field is already empty when any slot of
    // confirmed runs, including one that shows the panel again.
    ui_->passwordEdit->clear();
    emit confirmed(login, password);
}

} // namespace gelmira
