// Stand-in for the runtime's history-store library. A plug-in links against
// it as it does on the panel; this driver calls nothing in it, so the
// stand-in only has to exist under the runtime's name.
namespace vantrel {
namespace standin {
int history_store_present = 1;
}  // namespace standin
}  // namespace vantrel
