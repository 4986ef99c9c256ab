#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

// Read access to a property list (XML or binary) through libplist. A PlistNode either owns the
// whole tree (Plist::parse) or points into one that outlives it; a missing node is null and every
// accessor on it gives the fallback, so lookups chain without checks.
class PlistNode {
  public:
    PlistNode() = default;

    bool isNull() const { return m_node == nullptr; }
    bool isDict() const;
    bool isArray() const;

    PlistNode operator[](const char* key) const;
    PlistNode at(quint32 index) const;
    quint32 size() const;

    QString string(const QString& fallback = {}) const;
    bool boolean(bool fallback = false) const;
    // Integers, reals and booleans as a whole number.
    qint64 integer(qint64 fallback = 0) const;
    // An unsigned integer as stored, without conversion; empty for any other kind of node.
    std::optional<quint64> unsignedInteger() const;
    QByteArray data() const;
    // An NSKeyedArchiver reference; -1 when the node is none.
    qint64 uid() const;
    QDateTime date() const;

    void* handle() const { return m_node; }

  protected:
    explicit PlistNode(void* node) : m_node(node) {}
    void* m_node = nullptr;
};

// An owned property list tree.
class Plist : public PlistNode {
  public:
    // A null Plist when the bytes are no property list, or one nested deeper than any real list.
    static Plist parse(const QByteArray& bytes);
    // False when the containers of the list (binary or XML) nest too deep for the parser, which
    // recurses, or share each other so often that reading it out would blow up.
    static bool nestingWithinBound(const QByteArray& bytes);
    // Reads at most limit bytes of the file; a null Plist when it is missing or no property list.
    static Plist readFile(const QString& path, qint64 limit = 64 << 20);

    const PlistNode& root() const { return *this; }

  private:
    struct Free {
        void operator()(void* node) const;
    };
    std::shared_ptr<void> m_owner;
};
