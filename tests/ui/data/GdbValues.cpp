// gdb's printed values against the Local Data window's rows, leaf by leaf.
#include "tests/ui/data/GdbValues.h"

#include "tests/app/EngineTarget.h"
#include "tests/device/DeviceTestUtil.h"
#include "ui/framework/DockWindow.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/data/symbols/LocalsWindow.h"
#include "ui/data/symbols/SymbolsDataModel.h"
#include "ui/framework/TreeView.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace GdbValues {

namespace {

// Reads gdb's value text into its leaves (GdbLeaves).
class GdbLeafReader {
public:
    explicit GdbLeafReader(const QString &text) : m_text(text) {}
    // Recursive descent with m_at as the shared cursor: Value reads one value and calls itself for
    // the members or elements inside braces, and Scalar appends a leaf. Both leave m_at just
    // behind what they read. The reset lets a second call read the text again from its start.
    QList<Leaf> Leaves()
    {
        m_at = 0;
        m_leaves.clear();
        Value(QString());
        return m_leaves;
    }

private:
    void SkipSpaces()
    {
        while (m_at < m_text.size() && m_text[m_at] == QLatin1Char(' '))
            ++m_at;
    }
    // The path grows on the way down: "{a = {1, 2}, b = 3}" gives ".a[0]" = 1, ".a[1]" = 2 and
    // ".b" = 3. Empty braces add no leaf.
    void Value(const QString &path)
    {
        SkipSpaces();
        if (m_at >= m_text.size() || m_text[m_at] != QLatin1Char('{')) {
            Scalar(path);
            return;
        }
        ++m_at;
        static const QRegularExpression member(QStringLiteral("(\\w+) = "));
        static const QRegularExpression repeats(QStringLiteral("^(.*) <repeats (\\d+) times>$"));
        int index = 0;
        while (m_at < m_text.size() && m_text[m_at] != QLatin1Char('}')) {
            SkipSpaces();
            // The match must begin right at m_at. A free search would find the name of a later
            // member and skip the values in front of it.
            const QRegularExpressionMatch m =
                member.match(m_text, m_at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            // Remembered to tell below whether this step added exactly one leaf. A nested
            // aggregate may add several or none, and then last() is not this element's own value,
            // or does not exist.
            const qsizetype first = m_leaves.size();
            if (m.hasMatch()) {
                m_at += m.capturedLength(0);
                Value(path + QLatin1Char('.') + m.captured(1));
            } else {
                Value(QStringLiteral("%1[%2]").arg(path).arg(index));
            }
            // A run of equal scalar elements: gdb writes the element once.
            if (const QRegularExpressionMatch r = first + 1 == m_leaves.size() ? repeats.match(m_leaves.last().second)
                                                                                : QRegularExpressionMatch();
                r.hasMatch()) {
                // The note is cut off the leaf already added, and the rest of the run follows it.
                // In "{3, 0 <repeats 4 times>, 5}" the run starts at index 1: "[1]" is corrected
                // to "0", "[2]" to "[4]" are added, and index goes on at 5 for the last element.
                m_leaves.last().second = r.captured(1);
                for (int k = 1; k < r.captured(2).toInt(); ++k)
                    m_leaves << Leaf(QStringLiteral("%1[%2]").arg(path).arg(index + k), r.captured(1));
                index += r.captured(2).toInt();
            } else {
                ++index;
            }
            SkipSpaces();
            // Scalar stops in front of the comma and a nested Value right behind its brace, so the
            // separator is still to be taken here.
            if (m_at < m_text.size() && m_text[m_at] == QLatin1Char(','))
                ++m_at;
        }
        // Steps over the closing brace, so that the enclosing level goes on behind it. On a text
        // that ends without one, m_at moves past the end, which the size tests accept.
        ++m_at;
    }
    // Up to the next comma or closing brace outside quotes.
    void Scalar(const QString &path)
    {
        const qsizetype start = m_at;
        QChar quote;
        for (; m_at < m_text.size(); ++m_at) {
            const QChar c = m_text[m_at];
            // Commas and braces inside quotes belong to the value, so "44 ','" stays one leaf. The
            // character after a backslash is skipped, which keeps an escaped quote from ending the
            // quoted part.
            if (!quote.isNull()) {
                if (c == QLatin1Char('\\'))
                    ++m_at;
                else if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char(',') || c == QLatin1Char('}')) {
                break;
            }
        }
        m_leaves << Leaf(path, m_text.mid(start, m_at - start).trimmed());
    }

    // Held by reference, not copied: the text must outlive the reader.
    const QString &m_text;
    qsizetype m_at = 0;
    QList<Leaf> m_leaves;
};

} // namespace

bool NumberOf(QString text, U64 *value, U64 mask)
{
    // Addresses are shown in hexadecimal without prefix, in two groups of four digits.
    // A pointer names what it points into after its value, as gdb does: " <g_list+8>".
    // A pointer to char shows the text it points to after that, as gdb does.
    static const QRegularExpression grouped(
        QStringLiteral("^([0-9A-Fa-f]{4})\\W([0-9A-Fa-f]{4})(?:\\s+<[^>]*>)?(?:\\s+\".*\")?$"));
    // Tried before the separators are removed: "2000 0010 <g_list+8>" gives 0x20000010 here, while
    // its joined digits would read as a decimal number below.
    if (const QRegularExpressionMatch g = grouped.match(text.trimmed()); g.hasMatch()) {
        *value = (g.captured(1) + g.captured(2)).toULongLong(nullptr, 16);
        return true;
    }
    text.remove(QChar(0x2008));   // the window's digit grouping
    // The lookahead refuses a number that runs on into a letter, a digit or a point, so "1.5" and
    // "1e+10" are no numbers here, while "97 'a'" gives 97. For "0x20" it rejects the lone "0",
    // and the hexadecimal alternative matches.
    static const QRegularExpression num(QStringLiteral("^(-?\\d+|0[xX][0-9a-fA-F]+)(?![\\w.])"));
    const QRegularExpressionMatch m = num.match(text);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    // Decimals are read as signed first, so -1 becomes all ones and the default mask leaves
    // 0xFFFFFFFF, equal to 4294967295 or 0xFFFFFFFF from the other side. A decimal too large for
    // that is read again as unsigned; a negative one out of range stays a failure.
    const QString t = m.captured(1);
    *value = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.toULongLong(&ok, 16) : U64(t.toLongLong(&ok, 10));
    if (!ok && !t.startsWith(QLatin1Char('-')))
        *value = t.toULongLong(&ok, 10);   // above the largest signed 64-bit number
    *value &= mask;
    return ok;
}





// The whole text must match: "1.5", "1e+10", "-inf" and "nan(0x8000000000000)" do. A floating
// value printed without a fraction, such as "3", does not; Compare has it as a number by then.
bool IsFloatText(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral("^-?(?:\\d+\\.\\d*(?:e[-+]\\d+)?|\\d+e[-+]\\d+|inf|nan\\(0x[0-9a-f]+\\))$"));
    return number.match(text).hasMatch();
}


// On false, bytes may hold the part read before the failure, so use it after true only. A text
// that starts with no quote fails at once, which keeps out a single char ("97 'a'"), a pointer
// with its text and a structure.
bool GdbCharArrayBytes(const QString &text, QByteArray *bytes)
{
    static const QRegularExpression repeats(QStringLiteral("^ <repeats (\\d+) times>"));
    bytes->clear();
    qsizetype at = 0;
    while (at < text.size()) {
        const QChar quote = text[at];
        if (quote != QLatin1Char('"') && quote != QLatin1Char('\''))
            return false;
        QByteArray run;
        for (++at; at < text.size() && text[at] != quote; ++at) {
            if (text[at] != QLatin1Char('\\')) {
                run.append(char(text[at].unicode()));
                continue;
            }
            if (++at >= text.size())
                return false;
            const QChar e = text[at];
            static const QString letters = QStringLiteral("abtnvfr");
            // Up to three octal digits: "\101" gives 1*64 + 0*8 + 1 = 65. The inner loop ends
            // behind the last digit, so at steps back one for the outer loop's own increment.
            if (e.isDigit()) {
                int value = 0;
                for (int n = 0; n < 3 && at < text.size() && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('7'); ++n)
                    value = value * 8 + (text[at++].unicode() - '0');
                --at;
                run.append(char(value));
            } else if (letters.contains(e)) {
                run.append(char(7 + letters.indexOf(e)));
            } else if (e == QLatin1Char('e')) {
                run.append('\033');
            } else {
                run.append(char(e.unicode()));
            }
        }
        // The text ended before the closing quote.
        if (at >= text.size())
            return false;
        ++at;
        const QRegularExpressionMatch r =
            repeats.match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (quote == QLatin1Char('\'')) {
            if (run.size() != 1 || !r.hasMatch())
                return false;
            run = run.repeated(r.captured(1).toInt());
            at += r.capturedLength(0);
        }
        bytes->append(run);
        if (text.mid(at, 2) == QLatin1String(", "))
            at += 2;
        else if (at < text.size())
            return false;
    }
    // An empty text and an empty pair of quotes give no bytes and count as no char array.
    return !bytes->isEmpty();
}


QString GdbTextToTerminator(const QString &text)
{
    if (!text.startsWith(QLatin1Char('"')))
        return text;
    // Stops at the first closing quote or at the escape of a zero byte, whichever comes first, and
    // puts one quote back: "ab\000cd" becomes "ab". Other escapes are stepped over as pairs, so an
    // escaped quote does not end the text and an escaped backslash followed by 000 is not taken
    // for a zero byte.
    qsizetype end = 1;
    for (; end < text.size() && text[end] != QLatin1Char('"'); ++end) {
        if (text[end] != QLatin1Char('\\'))
            continue;
        if (text.mid(end, 4) == QLatin1String("\\000"))
            break;
        ++end;
    }
    return text.left(end) + QLatin1Char('"');
}

QList<Leaf> GdbLeaves(const QString &text)
{
    return GdbLeafReader(text).Leaves();
}

bool CLocalsRows::WaitForUpdate()
{
    // A pending update shows as an active single-shot timer of at most 10 ms anywhere below the
    // window. Slower or repeating timers are ignored, as waiting for those could last until the
    // time-out.
    return DeviceTest::PumpUntil([&] {
        for (const QTimer *t : m_locals->findChildren<QTimer *>())
            if (t->isActive() && t->isSingleShot() && t->interval() <= 10)
                return false;
        return true;
    });
}

QString CLocalsRows::ValueOf(const QString &name)
{
    return ValueAt(m_locals->GetIndexOf(name, Qt::CaseSensitive));
}

// Takes an index of the symbols model, not of the view, hence the mapping for scrollTo. An invalid
// index gives the marker "<no row>". After 3 seconds without the updated state the text last seen
// is returned, with no test failure.
QString CLocalsRows::ValueAt(const QModelIndex &row)
{
    if (!row.isValid())
        return QStringLiteral("<no row>");
    const QModelIndex value = row.siblingAtColumn(CSymbolsDataModel::COL_VALUE);
    m_locals->GetView()->scrollTo(m_locals->MapFromSource(row));
    QString text;
    // Read, not merely showing something: until a pointer's text comes the
    // row shows the text read at the stop before.
    DeviceTest::PumpUntil([&] {
        m_locals->GetSymbolsModel()->UpdateItem(row);
        text = value.data().toString();
        return m_locals->GetItemState(row) == CSymbolsDataModel::STATE_UPDATED;
    }, 3000);
    return text;
}

// Builds the paths in the form GdbLeafReader uses: an element's name already has its brackets and
// is appended as it is, a member's name gets a point. Compare relies on both sides agreeing on
// this. An aggregate whose children do not appear within 3 seconds gives no leaves, which Compare
// reports as a different count.
QList<Leaf> CLocalsRows::Leaves(const QModelIndex &row, const QString &path)
{
    const CSymbol *symbol = m_locals->GetSymbolsModel()->GetSymbol(row);
    const bool aggregate = symbol && (symbol->IsArray() || symbol->Kind == SYM_KIND_STRUCT || symbol->Kind == SYM_KIND_UNION);
    if (!aggregate)
        return {Leaf(path, ValueAt(row))};
    const QAbstractItemModel *model = row.model();
    m_locals->GetView()->expand(m_locals->MapFromSource(row));
    (void)DeviceTest::PumpUntil([&] { return model->rowCount(row) > 0; }, 3000);
    QList<Leaf> leaves;
    for (int r = 0; r < model->rowCount(row); ++r) {
        const QModelIndex child = model->index(r, 0, row);
        const QString name = child.data().toString();
        leaves << Leaves(child, path + (name.startsWith(QLatin1Char('[')) ? name : QLatin1Char('.') + name));
    }
    return leaves;
}

// The forms are tried from the most specific on: char array, braces, number, floating text,
// "<optimized out>". For a text of no known form, same stays true and leaves 0, so look at
// compared first.
CLocalsRows::Verdict CLocalsRows::Compare(const QModelIndex &row, const QString &expected, const QString &text, U64 mask)
{
    Verdict v;
    v.ours = text;
    U64 want = 0, got = 0;
    const bool gdbNumber = NumberOf(expected, &want, mask), ourNumber = NumberOf(text, &got, mask);
    const bool ourFloat = IsFloatText(text);
    // One disagreement keeps same false for good, whatever agrees after it.
    const auto count = [&v](bool same) {
        ++v.leaves;
        v.leavesAgree += same ? 1 : 0;
        v.same = v.same && same;
    };
    v.compared = true;
    QByteArray textBytes;
    if (GdbCharArrayBytes(expected, &textBytes)) {
        // A char array: its text up to the terminator as the row's value,
        // every byte (gdb leaves out a last zero byte) as an element.
        const QList<Leaf> ourLeaves = Leaves(row, QString());
        // For char[4] holding "abc" gdb gives 3 bytes and the window 4 elements. The added zero
        // makes the sizes equal and also demands that the fourth element is 0. A larger difference
        // in size stays a mismatch.
        if (ourLeaves.size() == textBytes.size() + 1)
            textBytes.append('\0');
        bool same = text == GdbTextToTerminator(expected) && ourLeaves.size() == textBytes.size();
        QStringList shown;
        for (qsizetype n = 0; n < ourLeaves.size(); ++n) {
            U64 byte = 0;
            shown << ourLeaves[n].second;
            // Compared as U8, so a signed element shown as -1 equals the byte 255. The bound is
            // tested before textBytes is indexed.
            same = same && n < textBytes.size() && NumberOf(ourLeaves[n].second, &byte) && U8(byte) == U8(textBytes[n]);
        }
        // The whole char array counts as one leaf, unlike the elements of other arrays.
        count(same);
        v.why = QStringLiteral("gdb %1, ours %2 {%3}").arg(expected, text, shown.join(QLatin1String(", ")));
        return v;
    }
    if (expected.startsWith(QLatin1Char('{'))) {
        // Leaf by leaf: every member and element gdb shows.
        const QList<Leaf> theirLeaves = GdbLeaves(expected);
        const QList<Leaf> ourLeaves = Leaves(row, QString());
        QStringList shown;
        for (const Leaf &l : ourLeaves)
            shown << QStringLiteral("%1=%2").arg(l.first, l.second);
        v.ours = QStringLiteral("{%1}").arg(shown.join(QLatin1Char(' ')));
        // Set directly, not through count: leaves and leavesAgree cover the pairs compared below,
        // up to the end of the shorter list.
        if (theirLeaves.size() != ourLeaves.size()) {
            v.same = false;
            v.why += QStringLiteral("gdb has %1 leaves, ours %2: gdb %3; ").arg(theirLeaves.size()).arg(ourLeaves.size()).arg(expected);
        }
        for (qsizetype n = 0; n < theirLeaves.size() && n < ourLeaves.size(); ++n) {
            U64 leafWant = 0, leafGot = 0;
            const bool theirNumber = NumberOf(theirLeaves[n].second, &leafWant, mask);
            const bool ourLeafNumber = NumberOf(ourLeaves[n].second, &leafGot, mask);
            // Pairs go by position, and the paths must match too, so a member out of order is a
            // difference. Where gdb's leaf is no number, ours must be none either; their texts are
            // not compared.
            const bool same = theirLeaves[n].first == ourLeaves[n].first
                              && (theirNumber ? ourLeafNumber && leafGot == leafWant : !ourLeafNumber);
            count(same);
            if (!same)
                v.why += QStringLiteral("%1: gdb %2, ours %3 %4; ")
                             .arg(theirLeaves[n].first, theirLeaves[n].second, ourLeaves[n].first, ourLeaves[n].second);
        }
        return v;
    }
    if (gdbNumber) {
        // A pointer to char: also the text both show after the address.
        static const QRegularExpression pointee(QStringLiteral("\\s(\".*\")$"));
        const QRegularExpressionMatch theirText = pointee.match(expected);
        // The window reads the text after the address it shows.
        if (theirText.hasMatch() && !pointee.match(v.ours).hasMatch())
            (void)DeviceTest::PumpUntil([&] { return pointee.match(v.ours = ValueAt(row)).hasMatch(); }, 2000);
        // With no text on either side both captures are empty and equal, so a plain number is
        // decided by its value alone.
        const QRegularExpressionMatch ourText = pointee.match(v.ours);
        count(ourNumber && got == want && theirText.captured(1) == ourText.captured(1));
    } else if (IsFloatText(expected)) {
        // gdb's %g with the digits that read back, 9 for a float and 17 for a double.
        count(text == expected);
    } else if (expected == QLatin1String("<optimized out>")) {
        count(!ourNumber && !ourFloat);
    } else {
        v.compared = false;
    }
    if (!v.same)
        v.why = QStringLiteral("gdb %1, ours %2").arg(expected, text);
    return v;
}

CMainWindow *ShowMainWindow(CEngineTarget &t, CLocalsWindow **locals)
{
    *locals = nullptr;
    auto *main = new CMainWindow(t.Engine());
    main->show();
    const bool ready = QTest::qWaitForWindowExposed(main) && QTest::qWaitFor([main] { return main->IsStartedUp(); }, 5000);
    EXPECT_TRUE(ready) << "the main window did not start up";
    for (int id : {TOOL_WINDOW_LOCAL_DATA, TOOL_WINDOW_CALL_STACK}) {
        CWindow *w = main->GetToolWindow(id);
        w->GetDock()->show();
        w->GetDock()->raise();
    }
    EXPECT_EQ(0, main->OpenDataFile(t.ElfPath()));
    *locals = qobject_cast<CLocalsWindow *>(main->GetToolWindow(TOOL_WINDOW_LOCAL_DATA));
    EXPECT_TRUE(*locals);
    return main;
}

bool WaitForSettledHalt(CEngineTarget &t, U64 unwindsBefore, int timeoutMs)
{
    CDevice &dev = t.Dev();
    const bool halted = DeviceTest::PumpUntil([&] {
        // A halt between the parts of a step does not count, hence the queued job and source step
        // tests. Read unwindsBefore ahead of starting the target: with 4 noted then, the fifth
        // unwind is the first to satisfy this. The frame count is tested before Frame(0) is used,
        // and its PC must be the device's present one, so a stack from another place is not
        // accepted.
        return dev.IsHalted() && !dev.IsJobQueued(JT_ANY_STEP) && !dev.IsSourceStepInProgress()
               && t.Unwinds() > unwindsBefore && CCallStack::_GetSingleton()->FrameCount() > 0
               && CCallStack::_GetSingleton()->Frame(0).PC() == dev.GetPC();
    }, timeoutMs);
    EXPECT_TRUE(halted) << "no halt, PC 0x" << std::hex << dev.GetPC();
    return halted;
}

} // namespace GdbValues
