/*
 * Reads and writes two settings in a Firebird database header, forced writes and page buffers,
 * over the client's C API. Both public functions go through withAttachment, which opens a
 * connection for that one call, hands the handle to a callback and detaches. Reading asks the
 * server in the callback; writing puts the values among the attach parameters, so attaching does
 * the work. A failed call becomes a DbError carrying the server's messages.
 */
#include "seed/WriteSettings.h"

#include "data/DbError.h"

#include <QStringList>
#include <ibase.h>
#include <string>

namespace dalu::seed {

namespace {

QString statusText(const ISC_STATUS* status) {
    QStringList parts;
    char buf[1024];
    const ISC_STATUS* p = status;
    // fb_interpret moves `p` on to the next message of the status vector and returns 0 when none
    // is left.
    while (fb_interpret(buf, sizeof buf, &p) > 0)
        parts << QString::fromLocal8Bit(buf);
    return parts.join(QLatin1Char('\n'));
}

// Appends tag, one length byte, then the text. The length counts UTF-8 bytes, not characters: "é"
// counts two.
void addString(std::string& dpb, char tag, const QString& v) {
    const QByteArray b = v.toUtf8();
    dpb += tag;
    dpb += static_cast<char>(b.size());
    dpb.append(b.constData(), size_t(b.size()));
}

// Appends tag, length 4, then the value lowest byte first, whatever the machine's byte order: 300
// gives 2C 01 00 00.
void addInt(std::string& dpb, char tag, int v) {
    dpb += tag;
    dpb += char(4);
    for (int i = 0; i < 4; ++i)
        dpb += static_cast<char>((v >> (8 * i)) & 0xff);
}

// Attaches with `extra` parameters, runs `f` on the handle, detaches.
template <class F> void withAttachment(const ConnectionSettings& s, const std::string& extra, F f) {
    // The version byte must come before any parameter.
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    addString(dpb, isc_dpb_user_name, s.user);
    addString(dpb, isc_dpb_password, s.password);
    dpb += extra;
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    const QByteArray target = s.target().toUtf8();
    if (isc_attach_database(status, 0, target.constData(), &db, static_cast<short>(dpb.size()),
                            dpb.data()))
        throw DbError(statusText(status));
    f(db);
    isc_detach_database(status, &db);
}

} // namespace

WriteSettings readWriteSettings(const ConnectionSettings& s) {
    // A setting missing from the answer keeps its default from WriteSettings.
    WriteSettings w;
    withAttachment(s, {}, [&](isc_db_handle& db) {
        const char items[] = {isc_info_forced_writes, isc_info_set_page_buffers, isc_info_end};
        char out[64];
        ISC_STATUS_ARRAY status{};
        if (isc_database_info(status, &db, short(sizeof items), items, short(sizeof out), out))
            throw DbError(statusText(status));
        // Each entry is an item code, a two-byte length, then the value, so a one-byte value takes
        // four bytes. The end or truncation code stops the walk.
        for (const char* p = out; *p != isc_info_end && *p != isc_info_truncated;) {
            const char item = *p++;
            const short len = short(isc_vax_integer(p, 2));
            p += 2;
            const int value = int(isc_vax_integer(p, len));
            p += len;
            if (item == isc_info_forced_writes)
                w.forcedWrites = value != 0;
            else if (item == isc_info_set_page_buffers)
                w.pageBuffers = value;
        }
    });
    return w;
}

void applyWriteSettings(const ConnectionSettings& s, const WriteSettings& w) {
    std::string extra;
    addInt(extra, isc_dpb_force_write, w.forcedWrites ? 1 : 0);
    addInt(extra, isc_dpb_set_page_buffers, w.pageBuffers);
    withAttachment(s, extra, [](isc_db_handle&) {});
}

} // namespace dalu::seed
