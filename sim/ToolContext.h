#pragma once

#include "sim/ShellIo.h"
#include "sim/VirtualFileSystem.h"

#include <QString>

// What a box command works on: the file tree, the working directory and its three streams.
struct ToolContext {
    VirtualFileSystem& fs;
    const QString& cwd;
    const CommandIo& io;

    // Turns a path operand into an absolute path; false with the reason when it cannot be one
    // (outside the tree, empty, too long).
    bool absolutePath(const QString& path, QString* absolute, QString* why) const
    {
        switch (fs.resolve(cwd, path, absolute)) {
        case VirtualFileSystem::Resolve::Ok: return true;
        case VirtualFileSystem::Resolve::OutsideTree:
            *why = QStringLiteral("Permission denied (outside the box's file tree)");
            return false;
        case VirtualFileSystem::Resolve::TooLong: *why = QStringLiteral("File name too long"); return false;
        case VirtualFileSystem::Resolve::Empty: break;
        }
        *why = VirtualFileSystem::errorText(VirtualFileSystem::Error::NotFound);
        return false;
    }

    // A file operand to read: false with the reason when it is missing, a folder or outside the tree.
    bool readableFile(const QString& path, QString* absolute, QString* why) const
    {
        if (!absolutePath(path, absolute, why))
            return false;
        const VirtualFileSystem::Node* node = fs.find(*absolute);
        if (!node || node->isDir()) {
            *why = VirtualFileSystem::errorText(node ? VirtualFileSystem::Error::IsDir : VirtualFileSystem::Error::NotFound);
            return false;
        }
        return true;
    }
};
