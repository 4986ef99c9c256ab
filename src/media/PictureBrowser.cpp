#include "media/PictureBrowser.h"

#include "media/PictureDecoder.h"
#include "media/PictureList.h"
#include "media/PictureViewerState.h"
#include "media/WxgfPicture.h"

#include <QFile>

PictureBrowser::PictureBrowser(PictureList& list, PictureViewerState& state, Source source)
    : m_list(list), m_state(state), m_source(std::move(source)) {}

int PictureBrowser::rows() {
    return m_list.count();
}

void PictureBrowser::start(const QString& serverId) {
    startAt(rows() > 0 ? m_list.findServerId(serverId) : -1);
}

void PictureBrowser::startAt(int found) {
    const int count = rows();
    if (count <= 0) {
        // Nothing to show and nowhere to step to.
        m_previousEnabled = false;
        m_nextEnabled = false;
        return;
    }
    m_state.PicCount = count;
    if (found >= 0)
        m_state.PicIndex = found;
    // A position kept from a longer list is brought back inside this one.
    m_state.PicIndex = qBound(0, m_state.PicIndex, count - 1);
    m_previousEnabled = m_state.PicIndex != 0;
    m_nextEnabled = m_state.PicIndex != m_state.PicCount - 1;
    showPic(m_list.localId(m_state.PicIndex));
}

void PictureBrowser::previous() {
    if (m_state.PicIndex <= 0 || m_state.PicIndex >= rows())
        return;
    if (m_state.PicIndex == 1)
        m_previousEnabled = false;
    m_nextEnabled = true;
    hideTip();
    --m_state.PicIndex;
    showPic(m_list.localId(m_state.PicIndex));
}

void PictureBrowser::next() {
    if (m_state.PicIndex < 0 || m_state.PicIndex >= rows() - 1)
        return;
    if (m_state.PicIndex == m_state.PicCount - 2)
        m_nextEnabled = false;
    m_previousEnabled = true;
    hideTip();
    ++m_state.PicIndex;
    showPic(m_list.localId(m_state.PicIndex));
}

void PictureBrowser::leftKey() {
    if (rows() <= 0)
        return;
    if (m_state.PicIndex > 0)
        previous();
    else
        showTip(QStringLiteral("已经是第一张了！"), endTipColor());
}

void PictureBrowser::rightKey() {
    if (rows() <= 0)
        return;
    if (m_state.PicIndex < m_state.PicCount - 1)
        next();
    else
        showTip(QStringLiteral("已经是最后一张了！"), endTipColor());
}

void PictureBrowser::showPic(const QString& localId) {
    using PictureFiles::Outcome;
    const PictureFiles::Found found = PictureFiles::locate(m_source.accountPath, m_source.chatHash, localId);
    m_outcome = found.outcome;
    if (found.outcome != Outcome::None) {
        const QString copy = PictureFiles::copyToTemp(found.path, m_source.tempFolder, localId);
        // A partly transferred file is cut short by nature; it shows whatever part arrived.
        const auto data = found.outcome == Outcome::Partial ? PictureDecoder::Data::MayBeCut
                                                            : PictureDecoder::Data::Complete;
        m_picture = copy.isEmpty() ? QImage() : PictureDecoder::decode(copy, data);
        // A wxgf file that does not decode is as good as one that never arrived.
        if (m_picture.isNull() && WxgfPicture::isWxgfFile(found.path))
            m_outcome = Outcome::None;
        // The copy is read whole; none is left behind.
        if (!copy.isEmpty())
            QFile::remove(copy);
    }
    switch (m_outcome) {
        case Outcome::Full:
            hideTip();
            break;
        case Outcome::Partial:
            showTip(QStringLiteral("该图片只传输了一部分"), outcomeTipColor());
            break;
        case Outcome::Thumbnail:
            showTip(QStringLiteral("该图片没有传输成功，只找到预览缩略图"), outcomeTipColor());
            break;
        case Outcome::None:
            // Nothing of this message to show: keeping the previous picture would show, and save,
            // another message's picture under this one's tip.
            m_picture = QImage();
            showTip(QStringLiteral("该图片没有传输成功"), outcomeTipColor());
            break;
    }
}

void PictureBrowser::hideTip() {
    m_tipVisible = false;
    m_tipText.clear();
}

void PictureBrowser::showTip(const QString& text, const QColor& color) {
    m_tipVisible = true;
    m_tipText = text;
    m_tipColor = color;
}
