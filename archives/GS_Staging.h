#pragma once
// Content unpacked from an archive reaches its place only complete: it is written into a hidden
// folder beside that place (named like every replacing temporary, which the file-system
// observer leaves out), synced once and renamed in at the end. The dropped-preset unpacking and
// the sound-set unpacking stage the same way through these pieces; every job that writes into
// a folder first removes the stages and partial files that ended jobs left there.
//
// THREADS: any; each stage belongs to the thread that made it.

#include "platform/fsevents/OwnWrites.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace GS_FileArchive {

// A new, empty hidden folder ".<name>.<pid>.<n>.tmp" inside `parent`, made exclusively (mode
// 0700, so that nobody else reads content that has not passed its checks yet) and claimed for
// this job's life, so that no other job's sweep takes it for a leftover; removed with whatever
// is left in it when the object goes, unless released. A removal that fails is logged.
class StagingFolder {
public:
    // `failure` receives the reason when the folder could not be made; path() is then empty.
    StagingFolder(const std::filesystem::path& parent, const std::string& name, std::string& failure);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    const std::filesystem::path& path() const { return folder; }
    bool valid() const { return !folder.empty(); }
    // Why the folder could not be made, as the system's error; empty when it was.
    const std::error_code& error() const { return failedWith; }
    // Makes what was written into the folder durable, once for the whole stage: the files are
    // written without a sync each. False (with the system's reason) when the volume reports a
    // failed write.
    bool sync(std::string* failure = nullptr) const;
    // Syncs the folder, gives it the usual permissions of a user's folder (0755), then renames
    // it to `destination` without replacing anything there; true when it moved (it is then no
    // longer removed). False with the folder kept for removal when the sync or the rename
    // failed; `failure` then receives the system's error.
    bool moveTo(const std::filesystem::path& destination, std::error_code* failure = nullptr);

private:
    // Held until the destructor has removed the folder.
    gs::plat::fsevents::TemporaryClaim claim;
    std::filesystem::path folder;
    std::error_code failedWith;
};

// Syncs the volume that holds `path` (a folder or file of a stage); false with the system's
// reason when it reports a failed write.
bool syncVolumeOf(const std::filesystem::path& path, std::string* failure = nullptr);

// What jobs of this user that ended half-way (killed, or their machine stopped) left in
// `folder` under the temporary names: removed, one log line each, before a job writes there.
// What a live job holds stays, in whatever PID namespace that job runs; held from another
// machine, it stays only where the file system carries locks between machines (NFS, SMB from
// Linux 5.5 on; OwnWrites.h says which mounts do not).
void removeStaleTemporaries(const std::filesystem::path& folder);

// Makes the folders of `relative` below `root` one level at a time; a part that exists must be
// a folder (a link is not followed). True when every level is a folder afterwards; else false
// with the place that failed in `failedAt` and the system's error in `failure` (ENOTDIR for a
// part that is something else).
bool makeFoldersBelow(const std::filesystem::path& root, const std::filesystem::path& relative,
                      std::filesystem::path* failedAt = nullptr, std::error_code* failure = nullptr);

// True for the errors of a volume without room for what a job writes: full, or the user's quota
// reached. Every later write there would fail alike, so a job stops at the first.
bool isNoRoom(const std::error_code& error);

}  // namespace GS_FileArchive
