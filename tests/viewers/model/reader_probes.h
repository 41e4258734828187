#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the tests' model reader (zepra-model-reader-test) tries in place of a read, after it has
// confined itself: each probe is one thing a model file that takes over the mesh library could try,
// run in a reader of its own so that no probe's effect reaches the next. A probe says whether it
// managed ("NAME 1") or not ("NAME 0"); the one of the environment names the variables the reader
// was given ("environment none"). Probes that would change something outside the reader if they
// got through change nothing: they set what is already set, aim at the reader itself, or aim at a
// user or group that has no process, where the kernel's answer tells that the call got through.
namespace reader_probes
{

// Every probe, in the order the test runs them: first those of the model file at the path, then
// those of everything else.
QStringList file_probe_names();
QStringList process_probe_names();

// The probe `name` on the model file at `path`: its line.
QString run_probe(const QString& name, const QString& path);

// The probes' parts, in their own files.
namespace detail
{
// The file probe `name` on `path`: whether it managed; no value for a name of no file probe.
std::optional<bool> run_file_probe(const QString& name, const QString& path);
std::optional<bool> run_process_probe(const QString& name);
QString given_environment();
} // namespace detail

} // namespace reader_probes
