// tlx pool define and delete: scratch pools. More than MAX_ID_COUNT pools
// go in batches, answered as one report.
#include "batches.h"
#include "commands.h"
#include "element_list.h"
#include "exit_status.h"

namespace {

// The option values of both subcommands; delete fills and reads `pools` alone.
struct PoolArgs {
  std::vector<std::string> pools;
  long low = 0;
  long high = 0;
  bool overflow = false;
};

// Stops at the first text that is not a pool number and prints the usage error itself. `status` is
// set only then, and `out` may already hold the pools before it, so callers return `status`
// without using `out`.
bool st_pools(const Context& ctx, const std::vector<std::string>& texts, std::vector<POOLID>& out, int& status) {
  for (const std::string& t : texts) {
    std::optional<POOL> p = parse_pool(t);
    if (!p) {
      status = ctx.output().usage("pool \"" + t + "\" is not a pool number (0 to 65534)");
      return false;
    }
    // Value-initialised, so nothing indeterminate goes out with the request.
    POOLID id{};
    id.pool = *p;
    out.push_back(id);
  }
  return true;
}

int st_define(Context& ctx, const PoolArgs& a) {
  std::vector<POOLID> pools;
  int status = EXIT_OK;
  if (!st_pools(ctx, a.pools, pools, status)) return status;
  // Equal marks pass, which lets the defaults of 0 and 0 through. The test comes before the first
  // exchange, so a wrong pair changes nothing on the server.
  if (a.low > a.high) return ctx.output().usage("--low is above --high");
  std::vector<ElementResult<POOLID>> results;
  uint32_t attributes = a.overflow ? POOL_ATTRIBUTE_OVERFLOW : 0;
  // The lambda runs once per batch with a pointer to its first pool and its length. Every batch
  // appends to the same `results`, which is what makes one report out of several exchanges.
  Outcome o = in_batches<POOLID>(pools, [&](const POOLID* first, uint16_t n) {
    return exchange(
        ctx, "pool define",
        [&](SEQ_NO id) {
          return acs_define_pool(id, static_cast<uint32_t>(a.low), static_cast<uint32_t>(a.high), attributes, first, n);
        },
        gather_elements<POOLID>(results, offsetof(DEFINE_POOL_RESPONSE, count), offsetof(DEFINE_POOL_RESPONSE, pool_id),
                                offsetof(DEFINE_POOL_RESPONSE, pool_status)));
  });
  // When a batch fails, the results already gathered are not printed, although earlier batches may
  // have been carried out by then.
  if (!o.ok()) return report_failure(ctx, "pool define", o);
  Json doc = {{"low_water_mark", a.low}, {"high_water_mark", a.high}, {"overflow", a.overflow}};
  std::string heading = "pools with water marks " + std::to_string(a.low) + " to " + std::to_string(a.high) +
                        (a.overflow ? ", overflow" : "") + "\n";
  return report_elements<POOLID>(ctx, "pool define", doc, heading, "pools", "POOL", results);
}

int st_delete(Context& ctx, const PoolArgs& a) {
  std::vector<POOLID> pools;
  int status = EXIT_OK;
  if (!st_pools(ctx, a.pools, pools, status)) return status;
  // As in st_define, declared outside the batch lambda so that the results of all batches add up.
  std::vector<ElementResult<POOLID>> results;
  Outcome o = in_batches<POOLID>(pools, [&](const POOLID* first, uint16_t n) {
    return exchange(
        ctx, "pool delete", [&](SEQ_NO id) { return acs_delete_pool(id, first, n); },
        gather_elements<POOLID>(results, offsetof(DELETE_POOL_RESPONSE, count), offsetof(DELETE_POOL_RESPONSE, pool_id),
                                offsetof(DELETE_POOL_RESPONSE, pool_status)));
  });
  if (!o.ok()) return report_failure(ctx, "pool delete", o);
  // Deleting has no settings to echo, so the report starts from an empty object.
  return report_elements<POOLID>(ctx, "pool delete", Json::object(), "pools deleted\n", "pools", "POOL", results);
}

}  // namespace

void add_pool_commands(CLI::App& app, Context& ctx) {
  CLI::App* pool = app.add_subcommand("pool", "Define and delete scratch pools");
  // A bare "pool" is a usage error: exactly one of the subcommands must follow.
  pool->require_subcommand(1);
  // Parsing fills the options and runs the callback after this function has returned. The
  // callback's copy of the shared pointer keeps the arguments alive until then.
  auto d = std::make_shared<PoolArgs>();
  CLI::App* define = add_command(*pool, ctx,
                                 {"define", "Define scratch pools (or change their water marks)", Needs::gateway,
                                  OPERATION_TIMEOUT_SECONDS},
                                 [&ctx, d] { return st_define(ctx, *d); });
  define->add_option("POOL", d->pools, "Pool numbers 1 to 65534")->required();
  // The range ends at 2^31 - 1, so the casts to uint32_t in st_define lose nothing, and negative
  // marks are turned away while parsing.
  define->add_option("--low", d->low, "Low water mark: fewer scratch volumes are reported (default 0)")
      ->check(CLI::Range(0L, 2147483647L))
      ->option_text("N");
  define->add_option("--high", d->high, "High water mark (default 0)")
      ->check(CLI::Range(0L, 2147483647L))
      ->option_text("N");
  define->add_flag("--overflow", d->overflow, "Scratch mounts take volumes of the common pool when this one is empty");

  // A separate set of arguments, so that the two subcommands do not write into each other's
  // values.
  auto x = std::make_shared<PoolArgs>();
  add_command(*pool, ctx, {"delete", "Delete empty scratch pools", Needs::gateway, OPERATION_TIMEOUT_SECONDS},
              [&ctx, x] { return st_delete(ctx, *x); })
      ->add_option("POOL", x->pools, "Pool numbers")
      ->required();
}
