#include "media/AvatarWindow.h"

#include "media/SavePictureDialog.h"
#include "uikit/AppContext.h"
#include "uikit/ClickableLabel.h"
#include "uikit/CloseOnEscape.h"

#include <QPixmap>
#include <QPushButton>

TForm9::TForm9(AppContext& context, const QImage& avatar, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_context(context),
      m_avatar(avatar),
      m_Image1(new ClickableLabel(this)),
      m_BitBtn5(new QPushButton(QStringLiteral("保存头像"), this)) {
    setObjectName(QStringLiteral("TForm9"));
    setWindowTitle(QStringLiteral("大头像"));
    setFixedSize(132, 167);

    m_Image1->setObjectName(QStringLiteral("Image1"));
    m_Image1->setGeometry(0, 0, 132, 132);
    m_Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_Image1->setScaledContents(false);
    // A larger avatar shrinks to fit whole (cutting it to the top-left corner hid most of a face);
    // a smaller one stays at its own size. The saved file is always the picture as loaded.
    const QSize area = m_Image1->size();
    const QImage shown = m_avatar.width() > area.width() || m_avatar.height() > area.height()
                             ? m_avatar.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : m_avatar;
    m_Image1->setPixmap(QPixmap::fromImage(shown));

    m_BitBtn5->setObjectName(QStringLiteral("BitBtn5"));
    m_BitBtn5->setGeometry(26, 137, 80, 26);

    connect(m_Image1, &ClickableLabel::clicked, this, &QWidget::close);
    connect(m_BitBtn5, &QPushButton::clicked, this, &TForm9::BitBtn5Click);
    closeOnEscape(this);
}

void TForm9::BitBtn5Click() {
    SavePictureDialog::savePng(m_context.dialogs, this, m_avatar);
}
