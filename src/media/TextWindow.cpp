/*
 * Builds the fixed-size text window: one read-only LongTextEdit fills the dialog edge to edge,
 * wraps at the widget's width, always shows its vertical scroll bar, and closes on Esc.
 */
#include "media/TextWindow.h"

#include "media/LongTextEdit.h"
#include "uikit/CloseOnEscape.h"

#include <QVBoxLayout>

TForm2::TForm2(const QString& text, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_Memo1(new LongTextEdit(this)) {
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(QStringLiteral("文字窗口"));
    setFixedSize(394, 181);

    m_Memo1->setObjectName(QStringLiteral("Memo1"));
    m_Memo1->setReadOnly(true);
    m_Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Breaking anywhere when there is no word boundary keeps a long unbroken run, such as a link,
    // inside the width, so no horizontal scrolling is needed.
    m_Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(14);
    m_Memo1->setFont(font);
    m_Memo1->setText(text);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_Memo1);
    closeOnEscape(this);
}
