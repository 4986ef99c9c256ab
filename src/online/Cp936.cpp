#include "online/Cp936.h"

#include <iconv.h>
#include <cerrno>

namespace {

// One iconv conversion descriptor for the length of a call; iconv_t is not shareable across threads.
class Converter {
  public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as possible; returns false at an invalid or incomplete sequence, with
    // *in and *inLeft at the offending byte.
    bool run(char** in, size_t* inLeft, QByteArray& out) {
        char buffer[4096];
        while (*inLeft > 0) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            const size_t rc = iconv(m_cd, in, inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<qsizetype>(sizeof buffer - outLeft));
            if (rc != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            return false;
        }
        return true;
    }

  private:
    iconv_t m_cd;
};

}  // namespace

QString decodeCp936(const QByteArray& bytes) {
    Converter converter("UTF-8", "GB18030");
    if (!converter.valid())
        return QString::fromLatin1(bytes);
    QByteArray copy = bytes;
    char* in = copy.data();
    size_t inLeft = static_cast<size_t>(copy.size());
    QByteArray utf8;
    utf8.reserve(copy.size() * 3 / 2);
    while (!converter.run(&in, &inLeft, utf8)) {
        utf8.append("\xEF\xBF\xBD");
        ++in;
        --inLeft;
    }
    return QString::fromUtf8(utf8);
}
