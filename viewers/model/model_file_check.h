#pragma once

#include <QString>

#include <optional>

// Cheap checks of a model file before the mesh library reads it: the library gives memory for
// the counts a file declares in its header, so a small file that declares hundreds of millions
// of vertices would cost gigabytes and minutes. Logic only; safe on any thread.
namespace viewers
{

// Why the file cannot be read as a model before any parsing: not a regular file (a named pipe
// would block the reader, a device never ends), a header whose declared counts the file is
// too small to hold (PLY elements, binary STL triangles, GLB chunks and buffers, binary FBX
// arrays larger than their stored bytes can inflate to), or a PLY header that the mesh library
// would read otherwise than it is written or without end (ply_header.h), or whose lines would
// cost it more than MAX_PLY_HEADER_LINES or 4 GiB of copies to skip. Nothing when the file may
// be handed to the mesh library.
std::optional<QString> model_file_refusal(const QString& file_path);

} // namespace viewers
