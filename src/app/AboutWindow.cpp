/*
 * Builds the about window as a fixed-size dialog of its own: name, version and purpose labels
 * stacked above one close button that sits centred at the bottom.
 */
#include "app/AboutWindow.h"

#include "uikit/CloseOnEscape.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

// Qt::Dialog makes it a separate top-level window even though it has a parent; with only the close
// and title hints it gets no minimise or maximise buttons.
AboutWindow::AboutWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint),
      m_close(new QPushButton(QStringLiteral("关闭"), this)) {
    setObjectName(QStringLiteral("AboutWindow"));
    setWindowTitle(QStringLiteral("关于 Talvik"));
    // It cannot be resized; the word-wrapped purpose text breaks within this 360 px width.
    setFixedSize(360, 190);

    auto* name = new QLabel(QStringLiteral("Talvik"), this);
    name->setObjectName(QStringLiteral("aboutName"));
    name->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel(QStringLiteral("版本 130608"), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setAlignment(Qt::AlignCenter);
    auto* purpose = new QLabel(
        QStringLiteral("查看从 iPhone 复制出来的微信聊天记录：浏览、搜索、播放语音、导出。"), this);
    purpose->setObjectName(QStringLiteral("aboutPurpose"));
    purpose->setAlignment(Qt::AlignCenter);
    purpose->setWordWrap(true);

    m_close->setObjectName(QStringLiteral("BitBtnClose"));
    m_close->setFixedSize(88, 26);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    // A box of text and one button: Esc, Enter and Return close it, as they close a message box.
    closeOnEscape(this);
    // WindowShortcut context: these fire only while this window is the active one, so Enter
    // pressed in the main window never closes it.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }

    // Stretches on both sides centre the button, and the stretch added below the labels pushes
    // this row to the bottom.
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_close);
    bottom->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addWidget(purpose);
    layout->addStretch();
    layout->addLayout(bottom);
}
