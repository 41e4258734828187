// Placeholder translation unit until start-up lands.
namespace app
{
int startup_placeholder()
{
    return 0;
}
} // namespace app
