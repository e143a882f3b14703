#pragma once
// Whether any connection to a database in write-ahead-log mode, in this process or another,
// has committed since a mark, told without a system call: by the header of the log's index in
// the shared-memory file beside the database ("<database>-shm"), which every connection maps and
// every commit rewrites (its change counter and last frame). SQLite keeps that header's layout
// the same across its versions, since processes of different versions share the file. A timer
// that would otherwise read the database on every tick asks this first and reads only when the
// answer is no.
//
// The header is read as it is, without SQLite's locks: a read torn by a commit under way differs
// from the mark (and is answered "maybe committed"), or shows the header before that commit,
// which the next question then sees. Whenever there is no shared-memory file to read (not in
// write-ahead-log mode, no connection has opened the log yet, an in-memory database), every
// question answers "maybe committed".
//
// The mapping must end before the database's last connection in this process closes: SQLite
// resets the file only when no connection anywhere holds it, so it never shrinks under the
// mapping while a connection of ours is open.
//
// Threads: one owner thread.

#include <array>
#include <cstdint>
#include <string>

namespace GS_Presets {

class CommitWatch {
public:
    // `database`: the database file's path; empty for none.
    explicit CommitWatch(const std::string& database);
    ~CommitWatch();
    CommitWatch(const CommitWatch&) = delete;
    CommitWatch& operator=(const CommitWatch&) = delete;

    // Notes the header as it is now; call it before reading the database, so that a commit
    // during the read shows at the next question. Maps the file when it is not mapped yet.
    void mark();
    // True only when the header is the one marked. Never maps anything.
    bool unchangedSinceMark() const;

    // The bytes of the index header read here: its first copy, up to and with its checksum.
    static constexpr std::size_t kHeaderBytes = 48;

private:
    using Header = std::array<std::uint32_t, kHeaderBytes / 4>;
    Header readHeader() const;

    // What a question reads first, side by side.
    const std::uint32_t* shared = nullptr;  // the mapped header, read only
    bool counts = false;                    // a header was marked
    Header marked{};
    const std::string path;
};

}  // namespace GS_Presets
