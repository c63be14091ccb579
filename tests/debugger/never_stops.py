"""A check whose second item never sees a stop: a breakpoint in func0, which nothing
calls. For the test of check-debugger's time bound."""
import checks

checks.connect()
c = checks.Checks("never stops")
c.equal("stops in main", lambda: checks.run_to("main"), "main")
c.equal("stops in func0", lambda: checks.run_to("func0"), "func0")
c.equal("never reached", 0, 0)
c.finish()
