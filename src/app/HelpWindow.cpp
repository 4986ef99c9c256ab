/*
 * Shows the bundled help page together with a check box. Each time the window closes, the box's
 * state is written to Global/ShowHelp. At start the main window reads that key to decide whether
 * to open help by itself.
 */
#include "app/HelpWindow.h"

#include "base/IniSettings.h"
#include "uikit/AppResources.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

HelpWindow::HelpWindow(IniSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint),
      m_settings(settings),
      m_text(new QTextBrowser(this)),
      m_notAgain(new QCheckBox(QStringLiteral("下次不再显示"), this)),
      m_close(new QPushButton(QStringLiteral("关闭"), this)) {
    // Runs before the page under :/talvik is opened, so that the resource can be found.
    loadAppResources();
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("帮助"));
    resize(640, 520);

    m_text->setObjectName(QStringLiteral("helpText"));
    // Links in the page are not handed to the system's browser.
    m_text->setOpenExternalLinks(false);
    QFile page(QStringLiteral(":/talvik/help.html"));
    // If the resource cannot be opened, the browser stays empty and no error is shown.
    if (page.open(QIODevice::ReadOnly))
        m_text->setHtml(QString::fromUtf8(page.readAll()));

    m_notAgain->setObjectName(QStringLiteral("CheckBoxNotAgain"));
    // The main window reads this key with the default false; here the default is true, so a first
    // reader who just closes the window is not shown help again.
    m_notAgain->setChecked(m_settings.readBool(QStringLiteral("Global"), QStringLiteral("ShowHelp"), true));

    m_close->setObjectName(QStringLiteral("BitBtnClose"));
    m_close->setFixedSize(88, 26);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_notAgain);
    bottom->addStretch();
    bottom->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(bottom);
}

// Runs however the window is closed, by button or title bar. A checked box stores true, and true
// keeps the main window from opening help at the next start.
void HelpWindow::closeEvent(QCloseEvent* event) {
    m_settings.writeBool(QStringLiteral("Global"), QStringLiteral("ShowHelp"), m_notAgain->isChecked());
    QWidget::closeEvent(event);
}
