/*
 * Drives the Firebird service manager to back up, restore, shut down and reopen databases, and
 * counts table rows over an ordinary SQL connection. A service operation packs its parameters into
 * a byte string, starts the action on its own Service attachment, then queries again and again
 * until an answer brings neither data nor a sign of waiting. backup pushes the received bytes into
 * a sink, while restore pulls bytes from a source whenever the server asks for some. No state is
 * kept between calls, and server errors come out as DbError.
 */
#include "maintenance/FbService.h"

#include "data/DbError.h"
#include "data/FbClient.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <ibase.h>
#include <string>
#include <vector>
#include <cerrno>
#include <cstring>

namespace dalu::fbsvc {

// The role and the connection timeout are not part of the settings, so they keep the defaults of
// Login.
Login Login::of(const ConnectionSettings& s) {
    Login l;
    l.server = s.server;
    l.port = s.port;
    l.user = s.user;
    l.password = s.password;
    return l;
}

namespace {

QString statusText(const ISC_STATUS* status) {
    QStringList parts;
    char buf[1024];
    // fb_interpret moves p along the status vector by itself and returns 0 at its end, so each
    // turn yields one message.
    const ISC_STATUS* p = status;
    while (fb_interpret(buf, sizeof buf, &p) > 0) parts << QString::fromLocal8Bit(buf);
    return parts.join(QLatin1Char('\n'));
}

void putByte(std::string& b, int v) { b += static_cast<char>(v & 0xff); }

void putInt(std::string& b, quint32 v) {
    // Low byte first, whatever the machine's own order: 300 is written as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) putByte(b, int(v >> (8 * i)));
}

// Attach-block strings: one byte of length.
void putShortString(std::string& b, char tag, const QByteArray& v) {
    b += tag;
    putByte(b, int(v.size()));
    b.append(v.constData(), size_t(v.size()));
}

// Start-block strings: two bytes of length.
void putLongString(std::string& b, char tag, const QByteArray& v) {
    b += tag;
    // Low byte first here too: a path of 300 bytes gets the length bytes 2C 01.
    putByte(b, int(v.size()));
    putByte(b, int(v.size() >> 8));
    b.append(v.constData(), size_t(v.size()));
}

quint32 readInt(const char* p) {
    return quint32(isc_vax_integer(p, 4));
}

quint16 readShort(const char* p) {
    return quint16(isc_vax_integer(p, 2));
}

// One attachment to a service manager, detached on every path.
class Service {
public:
    explicit Service(const Login& l) {
        const QByteArray user = l.user.toUtf8();
        const QByteArray password = l.password.toUtf8();
        // The length must fit in one byte: 256 would be written as 0 and the rest of the block
        // misread. What counts is the UTF-8 size, so an accented letter takes two bytes.
        if (user.size() > 255 || password.size() > 255)
            throw DbError(QStringLiteral("Nom ou mot de passe de l'administrateur trop long."));
        std::string spb;
        putByte(spb, isc_spb_version);
        putByte(spb, isc_spb_current_version);
        putShortString(spb, isc_spb_user_name, user);
        putShortString(spb, isc_spb_password, password);
        if (!l.role.isEmpty()) putShortString(spb, isc_spb_sql_role_name, l.role.toUtf8());
        // The value is preceded by its own length, 4. With zero or less the item is left out and
        // the client library's default applies.
        if (l.connectTimeout > 0) {
            spb += static_cast<char>(isc_spb_connect_timeout);
            putByte(spb, 4);
            putInt(spb, quint32(l.connectTimeout));
        }
        // The form is host/port:service_mgr, for instance localhost/3050:service_mgr.
        const QByteArray name =
            (l.server + QLatin1Char('/') + QString::number(l.port) + QStringLiteral(":service_mgr"))
                .toUtf8();
        ISC_STATUS_ARRAY status{};
        // A nonzero result means failure. Throwing from the constructor skips the destructor,
        // which is right since there is no attachment to detach.
        if (isc_service_attach(status, 0, name.constData(), &handle_,
                               static_cast<unsigned short>(spb.size()), spb.data()))
            throw DbError(statusText(status));
    }
    ~Service() {
        if (handle_) {
            // The detach status is ignored: a destructor may run while another exception is on its
            // way and must not throw.
            ISC_STATUS_ARRAY status{};
            isc_service_detach(status, &handle_);
        }
    }
    // Two copies would detach the same handle twice.
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    void start(const std::string& spb) {
        ISC_STATUS_ARRAY status{};
        if (isc_service_start(status, &handle_, nullptr, static_cast<unsigned short>(spb.size()),
                              spb.data()))
            throw DbError(statusText(status));
    }

    // One query: `send` (may be empty), `items` asked; the answer in `out`.
    void query(const std::string& send, const std::string& items, std::vector<char>& out) {
        // The caller sizes `out` beforehand; its size is the room offered to the server and is
        // passed as an unsigned short.
        ISC_STATUS_ARRAY status{};
        if (isc_service_query(status, &handle_, nullptr, static_cast<unsigned short>(send.size()),
                              send.data(), static_cast<unsigned short>(items.size()), items.data(),
                              static_cast<unsigned short>(out.size()), out.data()))
            throw DbError(statusText(status));
    }

private:
    isc_svc_handle handle_ = 0;
};

// Ask the server to answer within a second even with nothing new, so that a
// long step of the server never looks like the end.
std::string timeoutBlock() {
    // Eight bytes: the tag, the length 4 on two bytes, the value of one second on four, and the
    // end mark. restore relies on that end mark being last when it adds data.
    std::string send;
    putByte(send, isc_info_svc_timeout);
    putByte(send, 4);
    putByte(send, 0);
    putInt(send, 1);
    putByte(send, isc_info_end);
    return send;
}

// Must stay below 65536, because query passes it as an unsigned short.
constexpr int kAnswerSize = 65000; // the most one answer carries

// Waits until a service with no stream ends, reading its lines; the
// service's failure arrives as a failed query.
void drain(Service& svc) {
    const std::string send = timeoutBlock();
    const std::string items(1, static_cast<char>(isc_info_svc_line));
    std::vector<char> out(kAnswerSize);
    for (;;) {
        svc.query(send, items, out);
        // Starts false for every answer; a line with text, a timeout or a cut answer sets it. An
        // answer holding just an empty line therefore ends the wait.
        bool more = false;
        const char* p = out.data();
        const char* const end = p + out.size();
        while (p < end && *p != isc_info_end) {
            const char tag = *p++;
            if (tag == isc_info_svc_line) {
                const quint16 len = readShort(p);
                // Steps over the two length bytes and the text, which is not kept.
                p += 2 + len;
                if (len > 0) more = true;
            } else if (tag == isc_info_svc_timeout || tag == isc_info_data_not_ready ||
                       tag == isc_info_truncated) {
                more = true;
                if (tag == isc_info_truncated) break;
            } else {
                break;
            }
        }
        if (!more) return;
    }
}

// Called while restore is handling an exception: a DbError from the drop is swallowed here so that
// the caller receives the first failure and not this one.
void dropQuietly(const Login& login, const QString& database) {
    ConnectionSettings s;
    s.server = login.server;
    s.port = login.port;
    s.user = login.user;
    s.password = login.password;
    s.database = database;
    try {
        fb::dropDatabase(s);
    } catch (const DbError&) {
        // A file too broken to open is removed directly when it is on this
        // machine; the server's own restore normally leaves nothing.
        if (login.server == QLatin1String("127.0.0.1") || login.server == QLatin1String("localhost"))
            QFile::remove(database);
    }
}

// True unless the server says the file is not there: a database that cannot
// be opened for another reason still exists and must be left alone.
bool databaseExists(const Login& login, const QString& database) {
    // The test is a real attachment attempt, since the path belongs to the server and may not be
    // visible from this machine.
    std::string dpb;
    putByte(dpb, isc_dpb_version1);
    putShortString(dpb, isc_dpb_user_name, login.user.toUtf8());
    putShortString(dpb, isc_dpb_password, login.password.toUtf8());
    const QByteArray target = (login.server + QLatin1Char('/') + QString::number(login.port) +
                               QLatin1Char(':') + database)
                                  .toUtf8();
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    if (!isc_attach_database(status, 0, target.constData(), &db, static_cast<short>(dpb.size()),
                             dpb.data())) {
        // The attachment served only as a probe; left open, it would keep the database in use.
        isc_detach_database(status, &db);
        return true;
    }
    // Locally the system's error number comes back; through the network, its text.
    for (int i = 0; i + 1 < ISC_STATUS_LENGTH && status[i] != isc_arg_end;) {
        // The vector is read as pairs of a tag and a value, so status[i + 1] belongs to status[i].
        if (status[i] == isc_arg_unix && status[i + 1] == ENOENT) return false;
        if (status[i] == isc_arg_interpreted &&
            qstrcmp(reinterpret_cast<const char*>(status[i + 1]), std::strerror(ENOENT)) == 0)
            return false;
        // A counted string takes three slots (tag, length, pointer) where the others take two; a
        // wrong step would read values as tags.
        i += status[i] == isc_arg_cstring ? 3 : 2;
    }
    // Login refused or server unreachable: said by the restore itself.
    if (status[1] == isc_login || status[1] == isc_network_error) return false;
    // Any other failure counts as existing, for instance a file that is there but is not a valid
    // database, and restore then refuses to go on.
    return true;
}

} // namespace

void backup(const Login& login, const QString& database, const Sink& sink) {
    Service svc(login);
    std::string spb;
    // The action code opens the block; its arguments follow.
    putByte(spb, isc_action_svc_backup);
    putLongString(spb, isc_spb_dbname, database.toUtf8());
    // "stdout": the backup comes back through the service connection.
    putLongString(spb, isc_spb_bkp_file, QByteArrayLiteral("stdout"));
    svc.start(spb);

    const std::string send = timeoutBlock();
    const std::string items(1, static_cast<char>(isc_info_svc_to_eof));
    std::vector<char> out(kAnswerSize);
    for (;;) {
        svc.query(send, items, out);
        bool more = false;
        const char* p = out.data();
        const char* const end = p + out.size();
        while (p < end && *p != isc_info_end) {
            const char tag = *p++;
            if (tag == isc_info_svc_to_eof) {
                const quint16 len = readShort(p);
                p += 2;
                if (len > 0) {
                    // The announced length is checked against the buffer before the sink sees the
                    // bytes.
                    if (p + len > end) throw DbError(QStringLiteral("Réponse du serveur tronquée."));
                    // p points into `out`, which the next query overwrites, so the sink must use
                    // or copy the bytes before it returns.
                    sink(p, len);
                    more = true;
                }
                p += len;
            } else if (tag == isc_info_svc_timeout || tag == isc_info_data_not_ready ||
                       tag == isc_info_truncated) {
                more = true;
                // The answer filled the buffer; the stream goes on with the next query.
                if (tag == isc_info_truncated) break;
            } else {
                throw DbError(QStringLiteral("Réponse inattendue du serveur (%1).").arg(int(tag)));
            }
        }
        // The end is an answer with an empty data item and no timeout or wait mark. An idle second
        // brings a timeout mark instead, so a slow server does not end the backup early.
        if (!more) return;
    }
}

void restore(const Login& login, const QString& database, const Source& source) {
    // A refused login or an unreachable server also gives false here. Attaching the Service below
    // then meets the problem itself, before `started` is set, so nothing is dropped.
    if (databaseExists(login, database))
        throw DbError(QStringLiteral("La base %1 existe déjà : elle n'est jamais remplacée.")
                          .arg(database));
    // Set only once the server has accepted the start; until then a failure must not touch any
    // file of that name.
    bool started = false;
    try {
        Service svc(login);
        std::string spb;
        putByte(spb, isc_action_svc_restore);
        putLongString(spb, isc_spb_bkp_file, QByteArrayLiteral("stdin"));
        putLongString(spb, isc_spb_dbname, database.toUtf8());
        spb += static_cast<char>(isc_spb_options);
        putInt(spb, isc_spb_res_create); // never isc_spb_res_replace
        svc.start(spb);
        started = true;

        const std::string timeout = timeoutBlock();
        std::string items;
        putByte(items, isc_info_svc_line);
        putByte(items, isc_info_svc_stdin);
        std::vector<char> out(kAnswerSize);
        std::vector<char> chunk;
        // Bytes asked for by the last answer and not yet sent; at 0 the next query only polls.
        quint32 wanted = 0;
        for (;;) {
            std::string send = timeout;
            if (wanted > 0) {
                // What the server asked for, at most what one block carries.
                const qsizetype room = 65535 - qsizetype(send.size()) - 4;
                // The whole block must fit an unsigned short. The timeout block takes 8 bytes, so
                // room is 65523: if the server asks for 100000, it gets 65523 at most and has to
                // ask again for more.
                const qsizetype ask = qMin<qsizetype>(qsizetype(wanted), room);
                chunk.resize(size_t(ask));
                qsizetype got = 0;
                // The source may give less than asked: for 60000 bytes it can return 32768, then
                // 27232. Zero or less means nothing more is coming, and the block leaves with what
                // was gathered, with length 0 once the source is exhausted.
                while (got < ask) {
                    const qsizetype n = source(chunk.data() + got, ask - got);
                    if (n <= 0) break;
                    got += n;
                }
                send.pop_back(); // isc_info_end goes after the data
                // The same tag that carries the server's lines in an answer carries the backup's
                // bytes when sent.
                putByte(send, isc_info_svc_line);
                putByte(send, int(got));
                putByte(send, int(got >> 8));
                send.append(chunk.data(), size_t(got));
                putByte(send, isc_info_end);
                wanted = 0;
            }
            svc.query(send, items, out);
            bool more = false;
            const char* p = out.data();
            const char* const end = p + out.size();
            while (p < end && *p != isc_info_end) {
                const char tag = *p++;
                if (tag == isc_info_svc_line) {
                    const quint16 len = readShort(p);
                    p += 2 + len;
                    if (len > 0) more = true;
                } else if (tag == isc_info_svc_stdin) {
                    wanted = readInt(p);
                    p += 4;
                    // A request for data keeps the loop alive, and the next turn serves it. The
                    // restore is over when an answer brings no text, no request and no wait mark.
                    if (wanted > 0) more = true;
                } else if (tag == isc_info_svc_timeout || tag == isc_info_data_not_ready ||
                           tag == isc_info_truncated) {
                    more = true;
                    if (tag == isc_info_truncated) break;
                } else {
                    throw DbError(QStringLiteral("Réponse inattendue du serveur (%1).").arg(int(tag)));
                }
            }
            if (!more) break;
        }
    } catch (...) {
        // Only a database this restore began can be dropped: the server
        // refuses to start over an existing file.
        if (started) dropQuietly(login, database);
        // Unwinding destroyed svc before this handler ran, so the service was already detached
        // when the drop was tried. The bare throw passes on the original exception, including one
        // raised by the source.
        throw;
    }
}

namespace {
// Common path of shutdownIfUnused and bringOnline, which differ only in `body`, the items placed
// after the database name. Draining makes the call return after the server has finished, so a
// refusal reaches the caller as a DbError.
void properties(const Login& login, const QString& database, const std::string& body) {
    Service svc(login);
    std::string spb;
    putByte(spb, isc_action_svc_properties);
    putLongString(spb, isc_spb_dbname, database.toUtf8());
    spb += body;
    svc.start(spb);
    drain(svc);
}
} // namespace

// After success the database admits no connection at all until bringOnline, so a caller must call
// that on its failure paths too.
void shutdownIfUnused(const Login& login, const QString& database) {
    std::string body;
    putByte(body, isc_spb_prp_shutdown_mode);
    putByte(body, isc_spb_prp_sm_full);
    // Wait for nobody: refused at once while any connection is attached.
    putByte(body, isc_spb_prp_attachments_shutdown);
    putInt(body, 0);
    properties(login, database, body);
}

// Normal mode lifts the shutdown and lets ordinary connections in again.
void bringOnline(const Login& login, const QString& database) {
    std::string body;
    putByte(body, isc_spb_prp_online_mode);
    putByte(body, isc_spb_prp_sm_normal);
    properties(login, database, body);
}

QList<QPair<QString, qint64>> rowCounts(const ConnectionSettings& s) {
    // Qt keeps connections in one table by name; a fresh name keeps two counts from replacing each
    // other's connection.
    const QString name = QStringLiteral("dalu_counts_") + QUuid::createUuid().toString(QUuid::Id128);
    QList<QPair<QString, qint64>> counts;
    QString failure;
    {
        // The inner block makes db and the queries go out of scope before removeDatabase, which
        // must not run while a copy of the connection is alive.
        QSqlDatabase db = s.connection(name);
        if (!db.open()) {
            failure = DbError::clientText(db.lastError());
        } else {
            // One snapshot for every table.
            db.transaction();
            QSqlQuery q(db);
            q.setForwardOnly(true);
            // Keeps user tables only: a null system flag counts as 0, and views are left out
            // because they have a definition in RDB$VIEW_BLR. Names are trimmed because the
            // catalogue pads them with spaces.
            if (!q.exec(QStringLiteral(
                    "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL "
                    "ORDER BY 1"))) {
                failure = DbError::clientText(q.lastError());
            } else {
                QStringList tables;
                while (q.next()) tables << q.value(0).toString();
                for (const QString& table : tables) {
                    QString quoted = table;
                    // Quoting keeps the exact case of the name, and a quote inside it is doubled:
                    // A"B becomes "A""B".
                    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
                    QSqlQuery c(db);
                    c.setForwardOnly(true);
                    if (!c.exec(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(quoted)) ||
                        !c.next()) {
                        failure = DbError::clientText(c.lastError());
                        // One failed count gives up the whole list: the exception below discards
                        // the counts already taken, so a caller never gets a partial list.
                        break;
                    }
                    counts.append({table, c.value(0).toLongLong()});
                }
            }
            q.finish();
            // Releases the query's hold on the connection before the transaction ends and the
            // connection closes.
            q = QSqlQuery();
            db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // Thrown only now, so that the connection is closed and removed on failure as well.
    if (!failure.isEmpty()) throw DbError(failure);
    return counts;
}

} // namespace dalu::fbsvc
